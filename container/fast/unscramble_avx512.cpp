// The unscrambler's vector kernels with AVX-512's byte bit count (BITALG,
// on 256-bit registers with VL and BW).
#include <immintrin.h>

#include "container/fast/kernels.h"
#include "container/scramblertables.h"

namespace tallyvar::container {

namespace {
#include "container/fast/unscramblewide.inc"
}  // namespace

const UnscrambleKernels fast::kUnscrambleAvx512{UnchainWide, RestoreTwoStretches};

}  // namespace tallyvar::container
