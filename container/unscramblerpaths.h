// The unscrambler's forms, for the tests and benchmarks that hold each
// vector form to the portable one. UnscrambleBytes (scrambler.h) takes the
// fastest form the processor runs. Internal to the container; not
// installed.
#ifndef TALLYVAR_CONTAINER_UNSCRAMBLERPATHS_H_
#define TALLYVAR_CONTAINER_UNSCRAMBLERPATHS_H_

#include <cstdint>

enum class UnscramblePath {
  kPortable,        // any processor: the chain in four stretches of scalar code
  kAvx2,            // the chain in vector registers, bit counts from a table
  kAvx512BitCount,  // the same with AVX-512's byte bit count (BITALG, VL, BW)
};

// Whether this processor (and this build: x86_64 only) runs the form.
bool UnscramblePathAvailable(UnscramblePath path);
// UnscrambleBytes in the given form; false, the buffer untouched, when the
// form is not available.
bool UnscrambleBytesOn(UnscramblePath path, uint8_t* buffer, int length, uint8_t key);

#endif  // TALLYVAR_CONTAINER_UNSCRAMBLERPATHS_H_
