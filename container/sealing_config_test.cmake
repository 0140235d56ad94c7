# Proves that every malformed sealing settings file stops configuration with
# its own message. Run by CTest as
#   cmake -DSEALING_CONFIG_MODULE=... -DGOOD_CONF=... -DWORK_DIR=... -P this
#
# Each case is the good settings file with one line replaced (or removed, or
# added), so the real values appear nowhere but in that file. The module
# validates in script mode, which is what configuration runs.

cmake_minimum_required(VERSION 3.25)

foreach(variable SEALING_CONFIG_MODULE GOOD_CONF WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

file(READ "${GOOD_CONF}" good)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures 0)

# Runs the validation on `content`; expects success when `expected` is "OK",
# otherwise a failure whose output matches the regular expression `expected`.
function(check name content expected)
  set(file "${WORK_DIR}/${name}.conf")
  file(WRITE "${file}" "${content}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTALLYVAR_SEALING_CONF=${file} -P ${SEALING_CONFIG_MODULE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "\n" " " output "${output}")
  string(REGEX REPLACE " +" " " output "${output}")
  if(expected STREQUAL "OK")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: expected success, got: ${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: accepted, expected failure matching '${expected}'")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output MATCHES "${expected}")
    message(SEND_ERROR "${name}: message does not match '${expected}': ${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${name}: refused as expected")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# The good file with the line of setting `name` replaced by `line` (removed
# when `line` is empty).
function(replace_setting name line out)
  string(REGEX REPLACE "(^|\n)${name}[ \t]*=[^\n]*" "\\1${line}" content "${good}")
  if(content STREQUAL good)
    message(FATAL_ERROR "the good file has no line for ${name}")
  endif()
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

# The good file's alphabet, to derive malformed alphabets from it.
string(REGEX MATCH "\nbase32_alphabet[ \t]*=[ \t]*([0-9A-Z]+)" match "${good}")
set(alphabet "${CMAKE_MATCH_1}")
string(SUBSTRING "${alphabet}" 0 31 alphabet31)
string(SUBSTRING "${alphabet}" 0 1 first_character)
string(FIND "${alphabet}" "0" zero_position)
string(REPLACE "0" "" without_zero "${alphabet}")
foreach(letter A B C D E F G H I J K L M N O P Q R S T U V W X Y Z)
  string(FIND "${alphabet}" "${letter}" position)
  if(position EQUAL -1)
    set(unused_letter ${letter})
  endif()
endforeach()

check(good "${good}" OK)

replace_setting(aes_key "" content)
check(missing_aes_key "${content}" "aes_key is missing")
replace_setting(aes_key "aes_key = 0123456789abcdef0123456789abcde" content)
check(short_aes_key "${content}" "aes_key must be exactly 32 characters, found 31")
replace_setting(aes_key "aes_key = 0123456789abcdef0123456789abcdef0" content)
check(long_aes_key "${content}" "aes_key must be exactly 32 characters, found 33")
replace_setting(aes_key "aes_key = 0123456789abcdef 123456789abcdef" content)
check(aes_key_with_space "${content}" "aes_key must be printable ASCII without spaces")

replace_setting(scrambler_key_byte "" content)
check(missing_key_byte "${content}" "scrambler_key_byte is missing")
replace_setting(scrambler_key_byte "scrambler_key_byte = 0x100" content)
check(key_byte_out_of_range "${content}" "scrambler_key_byte 0x100 is out of range \\(0x00 to 0xFF\\)")
replace_setting(scrambler_key_byte "scrambler_key_byte = 0x1000000000000" content)
check(key_byte_far_out_of_range "${content}" "scrambler_key_byte .* is out of range")
replace_setting(scrambler_key_byte "scrambler_key_byte = 42" content)
check(key_byte_not_hex "${content}" "scrambler_key_byte must be a hexadecimal number")
replace_setting(scrambler_key_byte "scrambler_key_byte = 0xG1" content)
check(key_byte_bad_digit "${content}" "scrambler_key_byte must be a hexadecimal number")

replace_setting(key_crc16_polynomial "" content)
check(missing_polynomial "${content}" "key_crc16_polynomial is missing")
replace_setting(key_crc16_polynomial "key_crc16_polynomial = 0x10000" content)
check(polynomial_out_of_range "${content}" "key_crc16_polynomial 0x10000 is out of range \\(0x0001 to 0xFFFF\\)")
replace_setting(key_crc16_polynomial "key_crc16_polynomial = 0x0000" content)
check(polynomial_zero "${content}" "key_crc16_polynomial 0x0000 is out of range")
replace_setting(key_crc16_polynomial "key_crc16_polynomial = -0x1" content)
check(polynomial_negative "${content}" "key_crc16_polynomial must be a hexadecimal number")

replace_setting(base32_alphabet "" content)
check(missing_alphabet "${content}" "base32_alphabet is missing")
replace_setting(base32_alphabet "base32_alphabet = ${alphabet31}" content)
check(short_alphabet "${content}" "base32_alphabet must be exactly 32 characters, found 31")
replace_setting(base32_alphabet "base32_alphabet = ${alphabet}${unused_letter}" content)
check(long_alphabet "${content}" "base32_alphabet must be exactly 32 characters, found 33")
replace_setting(base32_alphabet "base32_alphabet = ${alphabet31}${first_character}" content)
check(repeated_alphabet_character "${content}" "base32_alphabet repeats the character '${first_character}'")
string(TOLOWER "${unused_letter}" lower_letter)
replace_setting(base32_alphabet "base32_alphabet = ${alphabet31}${lower_letter}" content)
check(lower_case_alphabet "${content}" "base32_alphabet must not contain lower-case letters")
replace_setting(base32_alphabet "base32_alphabet = ${alphabet31}-" content)
check(alphabet_punctuation "${content}" "base32_alphabet may hold only digits and upper-case letters")
replace_setting(base32_alphabet "base32_alphabet = ${without_zero}${unused_letter}" content)
check(alphabet_without_zero "${content}" "base32_alphabet must contain all ten digits, '0' is missing")

check(unknown_setting "${good}\nsalt = 0x12\n" "line [0-9]+: unknown setting 'salt'")
check(setting_twice "${good}\nscrambler_key_byte = 0x01\n" "scrambler_key_byte is set twice")
check(not_a_setting_line "${good}\nthis line has no equals sign\n" "line [0-9]+ is not of the form name = value")
check(empty_file "" "aes_key is missing")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DTALLYVAR_SEALING_CONF=${WORK_DIR}/no-such-file.conf -P ${SEALING_CONFIG_MODULE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# CMake wraps its messages at a width, so a long path moves the line breaks.
string(REGEX REPLACE "[\n ]+" " " output "${output}")
if(result EQUAL 0 OR NOT output MATCHES "file not found")
  message(SEND_ERROR "no-such-file: expected 'file not found', got: ${output}")
  math(EXPR failures "${failures} + 1")
endif()

# Comments: a trailing comment after white space is cut, a '#' inside a value
# is kept (so the key may contain one).
replace_setting(scrambler_key_byte "scrambler_key_byte = 0x01   # trailing comment" content)
check(trailing_comment "${content}" OK)
replace_setting(aes_key "aes_key = 0123456789abcdef#123456789abcdef" content)
check(hash_inside_key "${content}" OK)
replace_setting(aes_key "aes_key = 0123456789abcdef;123456789[bcde]" content)
check(list_characters_in_key "${content}" OK)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
