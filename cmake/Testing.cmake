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
