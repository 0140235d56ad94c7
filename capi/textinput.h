// The texts that cross the C interface: UTF-8 checked strictly, and files
// named by UTF-8 paths read within a bound. Internal to the library.
#ifndef TALLYVAR_CAPI_TEXTINPUT_H_
#define TALLYVAR_CAPI_TEXTINPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyvar::capi {

// True for well-formed UTF-8: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. Linear in the text.
bool IsUtf8(std::string_view text);

// How reading a file went.
enum class FileRead { kRead, kTooLarge, kFailed };

// Reads the file at path (UTF-8; on Windows opened through its UTF-16 name,
// so that any name works whatever the code page) into *text: kTooLarge with
// the first limit + 1 bytes once the file holds more than limit bytes (the
// rest is never read), kFailed when it does not exist or cannot be read.
FileRead ReadFileBounded(const char* path, size_t limit, std::string* text);

// A file argument of the interface: TALLYVAR_OK with *text, TALLYVAR_E_NULL
// for a null path, TALLYVAR_E_ARGUMENT for one that is not UTF-8,
// TALLYVAR_E_FILE when it cannot be read. A file longer than limit gives its
// first limit + 1 bytes, for the text's own reader to refuse as too large.
int ReadNamedFile(const char* path, size_t limit, std::string* text);

// A text in the platform's own encoding (on Windows the ANSI code page that
// its ANSI calls answer in) as UTF-8; elsewhere returned as it is when it is
// UTF-8, with every byte outside ASCII as '?' when not.
std::string PlatformTextToUtf8(const std::string& text);

}  // namespace tallyvar::capi

#endif  // TALLYVAR_CAPI_TEXTINPUT_H_
