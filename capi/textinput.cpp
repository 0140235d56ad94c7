#include "capi/textinput.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "capi/tallyvar.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tallyvar::capi {

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t point, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, point = lead & 0x07, least = 0x10000;
    } else {
      return false;  // a continuation byte, 0xC0/0xC1 (always overlong) or above 0xF4
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

namespace {

std::FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units) != units) return nullptr;
  return _wfopen(wide.data(), L"rb");
#else
  return std::fopen(path, "rb");
#endif
}

}  // namespace

FileRead ReadFileBounded(const char* path, size_t limit, std::string* text) {
  text->clear();
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return FileRead::kFailed;
  char chunk[16 * 1024];
  FileRead status = FileRead::kRead;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (text->size() + got > limit) {
      text->append(chunk, limit + 1 - text->size());
      status = FileRead::kTooLarge;
      break;
    }
    text->append(chunk, got);
    if (got < sizeof chunk) {
      if (std::ferror(file)) status = FileRead::kFailed;
      break;
    }
  }
  std::fclose(file);
  return status;
}

int ReadNamedFile(const char* path, size_t limit, std::string* text) {
  if (path == nullptr) return TALLYVAR_E_NULL;
  if (!IsUtf8(path)) return TALLYVAR_E_ARGUMENT;
  return ReadFileBounded(path, limit, text) == FileRead::kFailed ? TALLYVAR_E_FILE : TALLYVAR_OK;
}

std::string PlatformTextToUtf8(const std::string& text) {
#ifdef _WIN32
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (units > 0) {
    std::vector<wchar_t> wide(static_cast<size_t>(units));
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      std::string utf8(static_cast<size_t>(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], bytes, nullptr, nullptr);
      return utf8;
    }
  }
#endif
  if (IsUtf8(text)) return text;
  std::string ascii = text;
  for (char& c : ascii)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return ascii;
}

}  // namespace tallyvar::capi
