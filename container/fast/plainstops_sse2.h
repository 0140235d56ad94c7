// The document reader's scan for the end of a run of plain bytes (all but
// control bytes, '<', '>', '"', '\'' and '&'), 16 bytes a step, where the
// build's baseline has SSE2 (every x86_64 build). Unlike the kernels of
// kernels.h it is chosen when compiling, not at run time: it is inlined into
// the reader's copy loop, and a call through the table for each run would
// cost about what the scan saves. Elsewhere kPlainStops16 is false and the
// reader scans byte by byte. For container/keydocument.cpp; not installed.
#ifndef TALLYVAR_CONTAINER_FAST_PLAINSTOPS_SSE2_H_
#define TALLYVAR_CONTAINER_FAST_PLAINSTOPS_SSE2_H_

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace tallyvar::container {

namespace fast {

#if defined(__SSE2__) && defined(__GNUC__)

inline constexpr bool kPlainStops16 = true;

// Bit k set when byte k of bytes stops a run of plain bytes: it equals one
// of the five markup bytes or is below 0x20, i.e. unchanged by an unsigned
// minimum with 0x1F.
inline int PlainStops(__m128i bytes) {
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')))),
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''))),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))));
  return _mm_movemask_epi8(stop);
}

// The stops of p[0 .. 15] (bit k for byte k), 0 when all 16 are plain.
inline int PlainStops16(const char* p) {
  return PlainStops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The same, with p[0 .. 15] stored whole at out first (out may overlap p
// from below: the bytes are read before the store).
inline int CopyPlainStops16(const char* p, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  return PlainStops(bytes);
}

// The place of the first stop in a non-zero mask.
inline int FirstStop(int stops) { return __builtin_ctz(static_cast<unsigned>(stops)); }

#else

inline constexpr bool kPlainStops16 = false;
inline int PlainStops16(const char*) { return 0; }
inline int CopyPlainStops16(const char*, char*) { return 0; }
inline int FirstStop(int) { return 0; }

#endif

}  // namespace fast

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_FAST_PLAINSTOPS_SSE2_H_
