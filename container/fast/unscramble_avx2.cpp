// The unscrambler's vector kernels for AVX2: bit counts from a nibble table.
#include <immintrin.h>

#include "container/fast/kernels.h"
#include "container/scramblertables.h"

namespace tallyvar::container {

namespace {
#include "container/fast/unscramblewide.inc"
}  // namespace

const UnscrambleKernels fast::kUnscrambleAvx2{UnchainWide, RestoreTwoStretches};

}  // namespace tallyvar::container
