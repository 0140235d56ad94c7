# Reads the sealing settings file and generates the header that carries its
# four values into the codecs and the container.
#
# The settings are secrets of whoever ships the tool, so they live in one file
# outside the sources: config/sealing.conf holds development values, a vendor
# configures with -DTALLYVAR_SEALING_CONF=/path/to/own/file. Every malformed
# value stops configuration with a message naming the file, the setting and
# what is wrong, because a wrong value would seal texts that no reader accepts.
#
# Project mode (include()): sets TALLYVAR_GENERATED_DIR and
# TALLYVAR_SEALING_FINGERPRINT, and writes
#   ${TALLYVAR_GENERATED_DIR}/container/sealingconfig.h
# Script mode (cmake -DTALLYVAR_SEALING_CONF=file -P SealingConfig.cmake):
#   validates the file only; used by the configure-time validation test.
#
# File form: "name = value" lines; a line whose first non-blank character is
# '#' is a comment, as is the rest of a line from a '#' that follows white
# space.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)  # script mode starts without policies
endif()

function(_tallyvar_sealing_fail file message)
  message(FATAL_ERROR "Sealing settings ${file}: ${message}")
endfunction()

# Parses and validates `file`; on success sets in the caller's scope
#   <prefix>_AES_KEY_HEX         64 hex digits (the 32 key bytes)
#   <prefix>_SCRAMBLER_KEY_BYTE  the byte, as 0xHH
#   <prefix>_CRC16_POLYNOMIAL    the polynomial, as 0xHHHH
#   <prefix>_BASE32_ALPHABET     the 32 characters
function(tallyvar_read_sealing_config file prefix)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    _tallyvar_sealing_fail("${file}" "file not found")
  endif()
  file(READ "${file}" content)
  # CMake lists split at ";" and group at "[" ... "]": carry those three
  # through the line split as control characters, and put them back in the
  # values.
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(REPLACE ";" "${semicolon}" content "${content}")
  string(REPLACE "[" "${open_bracket}" content "${content}")
  string(REPLACE "]" "${close_bracket}" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  set(known aes_key scrambler_key_byte key_crc16_polynomial base32_alphabet)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(REGEX REPLACE "[ \t]#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z0-9_]+)[ \t]*=[ \t]*(.*)$")
      _tallyvar_sealing_fail("${file}" "line ${line_number} is not of the form name = value")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    string(REPLACE "${semicolon}" ";" value "${value}")
    string(REPLACE "${open_bracket}" "[" value "${value}")
    string(REPLACE "${close_bracket}" "]" value "${value}")
    if(NOT name IN_LIST known)
      _tallyvar_sealing_fail("${file}" "line ${line_number}: unknown setting '${name}'")
    endif()
    if(DEFINED _value_${name})
      _tallyvar_sealing_fail("${file}" "line ${line_number}: ${name} is set twice")
    endif()
    set(_value_${name} "${value}")
  endforeach()

  foreach(name IN LISTS known)
    if(NOT DEFINED _value_${name} OR _value_${name} STREQUAL "")
      _tallyvar_sealing_fail("${file}" "${name} is missing")
    endif()
  endforeach()

  # aes_key: exactly 32 bytes of printable ASCII without spaces; the AES
  # codecs take 32 key bytes as they stand (256-bit key).
  set(key "${_value_aes_key}")
  string(LENGTH "${key}" key_length)
  if(NOT key_length EQUAL 32)
    _tallyvar_sealing_fail("${file}" "aes_key must be exactly 32 characters, found ${key_length}")
  endif()
  if(NOT key MATCHES "^[!-~]+$")
    _tallyvar_sealing_fail("${file}" "aes_key must be printable ASCII without spaces")
  endif()
  string(HEX "${key}" key_hex)

  # Hexadecimal numbers with a 0x prefix, checked against their width.
  foreach(entry "scrambler_key_byte;0;255;0xFF" "key_crc16_polynomial;1;65535;0xFFFF")
    list(GET entry 0 name)
    list(GET entry 1 low)
    list(GET entry 2 high)
    list(GET entry 3 high_text)
    set(text "${_value_${name}}")
    if(NOT text MATCHES "^0[xX]([0-9A-Fa-f]+)$")
      _tallyvar_sealing_fail("${file}" "${name} must be a hexadecimal number such as 0x1F, found '${text}'")
    endif()
    string(REGEX REPLACE "^0+" "" digits "${CMAKE_MATCH_1}")
    string(LENGTH "${digits}" digit_count)
    if(digit_count GREATER 8)
      set(number 4294967296)
    else()
      math(EXPR number "${text}")
    endif()
    if(number LESS low OR number GREATER high)
      if(low EQUAL 0)
        set(range "0x00 to ${high_text}")
      else()
        set(range "0x0001 to ${high_text}")
      endif()
      _tallyvar_sealing_fail("${file}" "${name} ${text} is out of range (${range})")
    endif()
    math(EXPR ${name}_out "${number}" OUTPUT_FORMAT HEXADECIMAL)
  endforeach()

  # base32_alphabet: 32 distinct characters, each a digit or an upper-case
  # letter, every digit present (so 22 of the 26 letters).
  set(alphabet "${_value_base32_alphabet}")
  string(LENGTH "${alphabet}" alphabet_length)
  if(NOT alphabet_length EQUAL 32)
    _tallyvar_sealing_fail("${file}" "base32_alphabet must be exactly 32 characters, found ${alphabet_length}")
  endif()
  if(alphabet MATCHES "[a-z]")
    _tallyvar_sealing_fail("${file}" "base32_alphabet must not contain lower-case letters")
  endif()
  if(NOT alphabet MATCHES "^[0-9A-Z]+$")
    _tallyvar_sealing_fail("${file}" "base32_alphabet may hold only digits and upper-case letters")
  endif()
  set(seen "")
  foreach(index RANGE 31)
    string(SUBSTRING "${alphabet}" ${index} 1 character)
    string(FIND "${seen}" "${character}" position)
    if(NOT position EQUAL -1)
      _tallyvar_sealing_fail("${file}" "base32_alphabet repeats the character '${character}'")
    endif()
    string(APPEND seen "${character}")
  endforeach()
  foreach(digit RANGE 9)
    string(FIND "${alphabet}" "${digit}" position)
    if(position EQUAL -1)
      _tallyvar_sealing_fail("${file}" "base32_alphabet must contain all ten digits, '${digit}' is missing")
    endif()
  endforeach()

  set(${prefix}_AES_KEY_HEX "${key_hex}" PARENT_SCOPE)
  set(${prefix}_SCRAMBLER_KEY_BYTE "${scrambler_key_byte_out}" PARENT_SCOPE)
  set(${prefix}_CRC16_POLYNOMIAL "${key_crc16_polynomial_out}" PARENT_SCOPE)
  set(${prefix}_BASE32_ALPHABET "${alphabet}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TALLYVAR_SEALING_CONF)
    message(FATAL_ERROR "Pass -DTALLYVAR_SEALING_CONF=<file>")
  endif()
  tallyvar_read_sealing_config("${TALLYVAR_SEALING_CONF}" _check)
  return()
endif()

set(TALLYVAR_SEALING_CONF "${PROJECT_SOURCE_DIR}/config/sealing.conf" CACHE FILEPATH
  "Settings shared by every side that seals or reads fingerprint texts")
get_filename_component(_sealing_conf "${TALLYVAR_SEALING_CONF}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
tallyvar_read_sealing_config("${_sealing_conf}" _sealing)
# Texts pinned in the tree were sealed with the development settings; tests
# compare against them only when the build uses those same values.
tallyvar_read_sealing_config("${PROJECT_SOURCE_DIR}/config/sealing.conf" _development)
set(TALLYVAR_SEALING_IS_DEVELOPMENT 1)
foreach(_part AES_KEY_HEX SCRAMBLER_KEY_BYTE CRC16_POLYNOMIAL BASE32_ALPHABET)
  if(NOT "${_sealing_${_part}}" STREQUAL "${_development_${_part}}")
    set(TALLYVAR_SEALING_IS_DEVELOPMENT 0)
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_sealing_conf}")

# Names the settings in version texts without revealing them: the first 8 hex
# digits of the file's SHA-256, as `sha256sum FILE` shows them. A vendor can
# so tell which of its settings files a build sealed with.
file(SHA256 "${_sealing_conf}" _sealing_hash)
string(SUBSTRING "${_sealing_hash}" 0 8 TALLYVAR_SEALING_FINGERPRINT)

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _key_bytes "${_sealing_AES_KEY_HEX}")
string(REGEX REPLACE ", $" "" _key_bytes "${_key_bytes}")
set(TALLYVAR_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
# file(CONFIGURE) rewrites the header only when its text changes, so an
# unchanged settings file costs no rebuild.
file(CONFIGURE OUTPUT "${TALLYVAR_GENERATED_DIR}/container/sealingconfig.h" @ONLY CONTENT
"// Generated by cmake/SealingConfig.cmake from the sealing settings file.
// Do not edit: change the settings file (or TALLYVAR_SEALING_CONF) instead.
#ifndef TALLYVAR_CONTAINER_SEALINGCONFIG_H_
#define TALLYVAR_CONTAINER_SEALINGCONFIG_H_

#include <cstdint>

namespace sealing {

// Default key of the AES codecs (modes 2 and 3) when no key text is given:
// 32 bytes of ASCII text, not NUL-terminated.
constexpr uint8_t kDefaultAesKey[32] = {@_key_bytes@};
// Scrambler key byte when no key text is given.
constexpr uint8_t kDefaultScramblerKeyByte = @_sealing_SCRAMBLER_KEY_BYTE@;
// Polynomial of the Crc16 that derives a scrambler key byte from a key text.
constexpr uint16_t kKeyCrc16Polynomial = @_sealing_CRC16_POLYNOMIAL@;
// Base-32 alphabet: the character of group value v is kBase32Alphabet[v].
constexpr char kBase32Alphabet[33] = \"@_sealing_BASE32_ALPHABET@\";

}  // namespace sealing

#endif  // TALLYVAR_CONTAINER_SEALINGCONFIG_H_
")
