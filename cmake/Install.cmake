# What a build installs, and the release archive of its flavour.
#
# Two install components:
#   runtime      the programs, the README, FINGERPRINT.txt (the README's
#                section on what a fingerprint holds) and docs/; natively
#                also the man page and the bash completion; the C interface
#                (tallyvar.dll and tallyvar.lib, or libtallyvar.so.1), its
#                header and examples/. The release archive (cpack) holds this
#                component only.
#   development  the static libraries foundation, container, licence and, on
#                Windows, netlib (with netlib_location and win32_owners under
#                it), their public headers and the CMake package Tallyvar
#                (find_package(Tallyvar CONFIG): Tallyvar::foundation,
#                Tallyvar::container, Tallyvar::licence, Tallyvar::netlib),
#                and the C interface, Tallyvar::tallyvar_c.
#                On Windows the licence library gathers the host's facts
#                through the collector, whose libraries install with it
#                (without headers: nothing public includes them).
#
# The target `shipped` builds everything that either component installs, and
# nothing else (no tests); scripts/package builds it in Release.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(TALLYVAR_WINDOWS)
  # Unpacked next to each other, as a Windows user expects.
  set(_runtime_bindir .)
  set(_runtime_docdir .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TALLYVAR_PLATFORM win64)
  else()
    set(TALLYVAR_PLATFORM win32)
  endif()
else()
  set(_runtime_bindir ${CMAKE_INSTALL_BINDIR})
  set(_runtime_docdir ${CMAKE_INSTALL_DATADIR}/doc/tallyvar)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" TALLYVAR_PLATFORM)
endif()

add_custom_target(shipped)

# --- runtime ----------------------------------------------------------------
foreach(_program tallyvar HostFingerPrint)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${_runtime_bindir} COMPONENT runtime)
    add_dependencies(shipped ${_program})
  endif()
endforeach()

# FINGERPRINT.txt: the README's section on what a fingerprint holds, so that
# the text exists once. Windows line ends in the Windows archives.
file(READ ${PROJECT_SOURCE_DIR}/README.md _readme)
string(FIND "${_readme}" "\n## What the fingerprint contains\n" _start)
if(_start EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## What the fingerprint contains\"")
endif()
math(EXPR _start "${_start} + 1")
string(SUBSTRING "${_readme}" ${_start} -1 _section)
string(FIND "${_section}" "\n## " _end)
string(SUBSTRING "${_section}" 0 ${_end} _fingerprint_text)
string(STRIP "${_fingerprint_text}" _fingerprint_text)
if(TALLYVAR_WINDOWS)
  set(_newlines CRLF)
else()
  set(_newlines LF)
endif()
# One @-reference, so nothing inside the text is substituted.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/FINGERPRINT.txt CONTENT "@_fingerprint_text@\n" @ONLY
  NEWLINE_STYLE ${_newlines})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/FINGERPRINT.txt
  DESTINATION ${_runtime_docdir} COMPONENT runtime)
# docs/ beside the README, whose links (docs/licence-format.md) then hold.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${_runtime_docdir} COMPONENT runtime)
# Natively, the man page and the bash completion (cli/CMakeLists.txt).
if(TARGET tallyvar_documents_made)
  install(FILES ${PROJECT_BINARY_DIR}/tallyvar.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  install(FILES ${PROJECT_BINARY_DIR}/tallyvar.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME tallyvar COMPONENT runtime)
  add_dependencies(shipped tallyvar_documents_made)
endif()

# The C interface for applications in any language: the library, its header
# and the examples (their sources only), beside the programs.
if(TALLYVAR_WINDOWS)
  install(TARGETS tallyvar_c RUNTIME DESTINATION . COMPONENT runtime ARCHIVE DESTINATION . COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/capi/tallyvar.h DESTINATION . COMPONENT runtime)
  set(_examples_dir examples)
else()
  install(TARGETS tallyvar_c LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/capi/tallyvar.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT runtime)
  set(_examples_dir ${_runtime_docdir}/examples)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${_examples_dir} COMPONENT runtime
  FILES_MATCHING PATTERN "*.c" PATTERN "*.py" PATTERN "*.cs")
add_dependencies(shipped tallyvar_c)

# --- development --------------------------------------------------------------
set(_libraries foundation container licence)
if(TALLYVAR_WINDOWS)
  # netlib_location (PCI locations, the management query), netlib_validator
  # (address texts), netlib_kind (physical or virtual) and netlib_netsh_program
  # (the program the netsh back-end runs) are netlib's own; win32_owners holds the Win32 owners that netlib's
  # headers use.
  list(APPEND _libraries win32_owners netlib_location netlib_validator netlib_kind netlib_netsh_program netlib)
endif()
foreach(_library IN LISTS _libraries)
  # libtallyvar_container.a rather than a bare libcontainer.a in a shared lib/.
  set_target_properties(${_library} PROPERTIES EXPORT_NAME ${_library} OUTPUT_NAME tallyvar_${_library})
  install(TARGETS ${_library} EXPORT TallyvarTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  add_dependencies(shipped ${_library})
endforeach()

if(TALLYVAR_WINDOWS)
  foreach(_library collector collector_probes)
    set_target_properties(${_library} PROPERTIES EXPORT_NAME ${_library} OUTPUT_NAME tallyvar_${_library})
    install(TARGETS ${_library} EXPORT TallyvarTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    add_dependencies(shipped ${_library})
  endforeach()
endif()

# The C interface as Tallyvar::tallyvar_c: the shared library (on Windows the
# DLL in bin/ and its import library) and tallyvar.h.
install(TARGETS tallyvar_c EXPORT TallyvarTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Tallyvar)
install(EXPORT TallyvarTargets NAMESPACE Tallyvar:: DESTINATION ${_cmakedir} COMPONENT development)

# The exported libraries link the third-party libraries under this build's
# names (tallyvar::crypto, tallyvar::tinyxml, tallyvar::zlib); the package
# defines them with the build's own file, cmake/TallyvarThirdParty.cmake.
# Natively it finds the system's packages; on Windows it takes the very
# archives this build linked (Debian's MinGW zlib, and OpenSSL and TinyXML
# from the dependency cache of scripts/bootstrap), named here.
set(TALLYVAR_PACKAGE_WIN32 "${WIN32}")
foreach(_name zlib crypto crypto_include tinyxml tinyxml_include)
  if(TALLYVAR_WINDOWS)
    set(TALLYVAR_PACKAGE_${_name} "${_tallyvar_${_name}}")
  else()
    set(TALLYVAR_PACKAGE_${_name} "")
  endif()
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TallyvarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TallyvarConfig.cmake INSTALL_DESTINATION ${_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TallyvarConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TallyvarConfig.cmake ${PROJECT_BINARY_DIR}/TallyvarConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/TallyvarThirdParty.cmake
  DESTINATION ${_cmakedir} COMPONENT development)

# --- release archive ------------------------------------------------------------
# tallyvar-<version>-<platform>.zip (Windows) or .tar.gz, with one top folder
# of the same name, stripped programs, and the runtime component only.
set(CPACK_PACKAGE_NAME tallyvar)
set(CPACK_PACKAGE_VENDOR Brisvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tallyvar-${PROJECT_VERSION}-${TALLYVAR_PLATFORM})
if(TALLYVAR_WINDOWS)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};runtime;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
