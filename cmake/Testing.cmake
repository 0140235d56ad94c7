# tallyvar_add_test(NAME name SOURCES ... LIBS ...)
#
# A subsystem's tests share one GoogleTest executable unless a group needs
# what the rest must not have (real child processes, the platform's probes, a
# stress count, a display): each Wine process start costs seconds. Windows
# tests run through CMAKE_CROSSCOMPILING_EMULATOR, which is scripts/wine-run
# with a prefix kept inside the build tree.
if(TALLYVAR_WINDOWS)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run;${CMAKE_BINARY_DIR}/wineprefix)
endif()

function(tallyvar_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tallyvar::gtest_main)
  if(TALLYVAR_RUN_TESTS)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
endfunction()

# The tests' Python: the interpreter itself, as TALLYVAR_PYTHON and as the
# Python3_EXECUTABLE that find_package(Python3) then takes. A version
# manager's shim first on PATH (pyenv's) runs a shell script and the manager
# before the interpreter: about 0.4 s of processor time a start, more than
# most of the tests' own Python steps take.
if(TALLYVAR_RUN_TESTS AND NOT DEFINED TALLYVAR_PYTHON)
  find_program(_tallyvar_python3 NAMES python3)
  if(_tallyvar_python3)
    execute_process(COMMAND ${_tallyvar_python3} -c "import sys; print(sys.executable)"
      OUTPUT_VARIABLE _tallyvar_python RESULT_VARIABLE _tallyvar_python_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_tallyvar_python_rc EQUAL 0 AND EXISTS "${_tallyvar_python}")
      set(TALLYVAR_PYTHON ${_tallyvar_python} CACHE FILEPATH "the interpreter the tests run Python with")
      if(NOT DEFINED Python3_EXECUTABLE)
        set(Python3_EXECUTABLE ${TALLYVAR_PYTHON} CACHE FILEPATH "")
      endif()
    endif()
  endif()
endif()
