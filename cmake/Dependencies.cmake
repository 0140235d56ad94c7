# Locates zlib, TinyXML, OpenSSL libcrypto, nlohmann-json, CLI11 and GoogleTest
# for the current flavour and exposes them as the imported targets
# tallyvar::zlib, tallyvar::tinyxml, tallyvar::crypto (defined in
# cmake/TallyvarThirdParty.cmake, which the installed package shares),
# tallyvar::json, tallyvar::cli11 and tallyvar::gtest_main (plus
# benchmark::benchmark natively).
#
# Natively every one is a Debian -dev package. For Windows, zlib comes from
# libz-mingw-w64-dev, TinyXML and OpenSSL from the cache that scripts/bootstrap
# fills (its paths.env names the folders), and GoogleTest is compiled here from
# the sources of Debian's googletest package. nlohmann-json and CLI11 are
# header-only, so Debian's nlohmann-json3-dev and libcli11-dev serve every
# flavour.

# The libraries the installed package links too; each flavour names its
# files before, and fails here without them after.
macro(tallyvar_third_party)
  include(${CMAKE_CURRENT_LIST_DIR}/TallyvarThirdParty.cmake)
  if(_tallyvar_missing)
    message(FATAL_ERROR "Missing: ${_tallyvar_missing}")
  endif()
endmacro()

# Where scripts/bootstrap keeps what it builds or keeps from Debian's source
# packages.
if(DEFINED ENV{DEPS_CACHE})
  set(TALLYVAR_DEPS_CACHE "$ENV{DEPS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(TALLYVAR_DEPS_CACHE "$ENV{XDG_CACHE_HOME}/tallyvar-deps")
else()
  set(TALLYVAR_DEPS_CACHE "$ENV{HOME}/.cache/tallyvar-deps")
endif()

if(NOT TALLYVAR_WINDOWS)
  find_package(nlohmann_json 3 REQUIRED)
  add_library(tallyvar::json ALIAS nlohmann_json::nlohmann_json)
  find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
  add_library(tallyvar::cli11 INTERFACE IMPORTED)
  target_include_directories(tallyvar::cli11 INTERFACE ${CLI11_INCLUDE_DIR})
  if(TALLYVAR_STATIC_NATIVE)
    set(ZLIB_USE_STATIC_LIBS ON)
    set(OPENSSL_USE_STATIC_LIBS ON)
    set(_tallyvar_tinyxml_names libtinyxml.a)
  endif()
  tallyvar_third_party()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  add_library(tallyvar::gtest_main INTERFACE IMPORTED)
  target_link_libraries(tallyvar::gtest_main INTERFACE GTest::gtest_main GTest::gmock)
  return()
endif()

if(NOT EXISTS "${TALLYVAR_DEPS_CACHE}/paths.env")
  message(FATAL_ERROR "No cross-built dependencies in ${TALLYVAR_DEPS_CACHE}: run scripts/bootstrap first.")
endif()
file(STRINGS "${TALLYVAR_DEPS_CACHE}/paths.env" _paths)
string(REGEX REPLACE "-.*" "" _arch "${TALLYVAR_TRIPLET}")
foreach(_line IN LISTS _paths)
  if(_line MATCHES "^${_arch}_([A-Z]+)=(.*)$")
    set(_dep_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()

set(_tallyvar_zlib /usr/${TALLYVAR_TRIPLET}/lib/libz.a)
set(_tallyvar_crypto ${_dep_OPENSSL}/lib/libcrypto.a)
set(_tallyvar_crypto_include ${_dep_OPENSSL}/include)
set(_tallyvar_tinyxml ${_dep_TINYXML}/lib/libtinyxml.a)
set(_tallyvar_tinyxml_include ${_dep_TINYXML}/include)
tallyvar_third_party()

# The host's header folder cannot go on a cross compiler's include path (its C
# library headers would shadow MinGW's), so the Windows trees see the
# header-only libraries' folders through links of their own.
set(_deps_include ${CMAKE_BINARY_DIR}/deps-include)
file(MAKE_DIRECTORY ${_deps_include})
foreach(_header_only IN ITEMS "json;nlohmann/json.hpp;nlohmann;nlohmann-json3-dev" "cli11;CLI/CLI.hpp;CLI;libcli11-dev")
  list(GET _header_only 0 _target)
  list(GET _header_only 1 _header)
  list(GET _header_only 2 _folder)
  list(GET _header_only 3 _package)
  find_path(_dir_${_target} ${_header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _dir_${_target})
    message(FATAL_ERROR "${_header} not found: run scripts/bootstrap (${_package}).")
  endif()
  file(CREATE_LINK ${_dir_${_target}}/${_folder} ${_deps_include}/${_folder} SYMBOLIC)
  add_library(tallyvar::${_target} INTERFACE IMPORTED)
  set_target_properties(tallyvar::${_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_deps_include})
endforeach()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
add_library(tallyvar::gtest_main INTERFACE IMPORTED)
target_link_libraries(tallyvar::gtest_main INTERFACE gtest_main gmock)
