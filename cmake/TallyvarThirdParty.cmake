# Defines the third-party targets that the Tallyvar libraries link:
#   tallyvar::zlib     zlib
#   tallyvar::crypto   OpenSSL's libcrypto; the low-level AES API is used on
#                      purpose, so OpenSSL 3's deprecation warnings are off
#   tallyvar::tinyxml  TinyXML, with its std::string interface
# The one definition of each: the build includes this file
# (cmake/Dependencies.cmake), and the installed package includes its copy
# (TallyvarConfig.cmake), so that a consumer links what the build linked.
#
# On Windows the caller names the archives and header folders first:
# _tallyvar_zlib, _tallyvar_crypto, _tallyvar_crypto_include, _tallyvar_tinyxml
# and _tallyvar_tinyxml_include. Elsewhere each is found on the system, as
# Debian's -dev packages install it (_tallyvar_tinyxml_names may name the
# library files to prefer, e.g. the static archive).
#
# Leaves in _tallyvar_missing what could not be found; empty when every
# target is defined.
set(_tallyvar_missing "")

if(WIN32)
  foreach(_file IN ITEMS "${_tallyvar_zlib}" "${_tallyvar_crypto}" "${_tallyvar_tinyxml}")
    if(NOT EXISTS "${_file}")
      list(APPEND _tallyvar_missing "${_file} (run scripts/bootstrap of the tree that built it)")
    endif()
  endforeach()
  set(_tallyvar_crypto_link "${_tallyvar_crypto};ws2_32;crypt32;bcrypt")
else()
  find_package(ZLIB QUIET)
  find_package(OpenSSL QUIET COMPONENTS Crypto)
  if(NOT _tallyvar_tinyxml_names)
    set(_tallyvar_tinyxml_names tinyxml)
  endif()
  find_library(TALLYVAR_TINYXML_LIBRARY NAMES ${_tallyvar_tinyxml_names})
  find_path(TALLYVAR_TINYXML_INCLUDE_DIR tinyxml.h)
  if(NOT ZLIB_FOUND)
    list(APPEND _tallyvar_missing "zlib (Debian: zlib1g-dev)")
  endif()
  if(NOT OPENSSL_CRYPTO_LIBRARY)
    list(APPEND _tallyvar_missing "OpenSSL (Debian: libssl-dev)")
  endif()
  if(NOT TALLYVAR_TINYXML_LIBRARY OR NOT TALLYVAR_TINYXML_INCLUDE_DIR)
    list(APPEND _tallyvar_missing "TinyXML (Debian: libtinyxml-dev)")
  endif()
  set(_tallyvar_zlib ZLIB::ZLIB)
  set(_tallyvar_crypto_link OpenSSL::Crypto)
  set(_tallyvar_crypto_include "")
  set(_tallyvar_tinyxml "${TALLYVAR_TINYXML_LIBRARY}")
  set(_tallyvar_tinyxml_include "${TALLYVAR_TINYXML_INCLUDE_DIR}")
endif()
if(_tallyvar_missing)
  return()
endif()

# tallyvar::NAME links LINK (an archive, a library or a target, and what it
# needs), with the header folder INCLUDE and the compile definition
# DEFINITION, each of the last two possibly empty. A target that exists
# already is kept.
function(_tallyvar_third_party_target name link include definition)
  if(NOT TARGET tallyvar::${name})
    add_library(tallyvar::${name} INTERFACE IMPORTED)
    set_target_properties(tallyvar::${name} PROPERTIES
      INTERFACE_LINK_LIBRARIES "${link}"
      INTERFACE_INCLUDE_DIRECTORIES "${include}"
      INTERFACE_COMPILE_DEFINITIONS "${definition}")
  endif()
endfunction()
_tallyvar_third_party_target(zlib "${_tallyvar_zlib}" "" "")
_tallyvar_third_party_target(crypto "${_tallyvar_crypto_link}" "${_tallyvar_crypto_include}" OPENSSL_SUPPRESS_DEPRECATED)
_tallyvar_third_party_target(tinyxml "${_tallyvar_tinyxml}" "${_tallyvar_tinyxml_include}" TIXML_USE_STL)
