// The document reader's scan of an attribute's plain bytes, for the reader
// (keydocument.cpp) and the tests that hold its fast form to the bytewise
// one. Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_PLAINRUN_H_
#define TALLYVAR_CONTAINER_PLAINRUN_H_

#include <cstddef>

namespace tallyvar::container {

// The number of bytes at the start of text[0 .. length - 1] that an
// attribute text holds as they are: up to the first control byte (below
// 0x20), '<', '>', '"', '\'' or '&', or length when there is none. 16 bytes
// at a time where SSE2 is there at compile time
// (container/fast/plainstops_sse2.h), as the reader scans its runs;
// PlainRunLengthBytewise is the byte-by-byte reference, identical for every
// input.
size_t PlainRunLength(const char* text, size_t length);
size_t PlainRunLengthBytewise(const char* text, size_t length);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_PLAINRUN_H_
