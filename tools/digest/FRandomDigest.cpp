// Digest section of the random generator: both seeding routines and every mapping.

#include <vector>

#include "math/FRandom.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FRandom;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

namespace {

// Each call advances the generator, so every value depends on all the draws before it; inserting
// or moving one changes everything hashed after it.
void Draws(Hasher& hasher, FRandom& random, Inputs& inputs, int count) {
  for (int i = 0; i < count; ++i) {
    hasher.U32(random.genrand_int32());
    hasher.I32(random.Next());
    // a is any 32-bit value and b is 0 to 999, so the bounds often arrive reversed. The second
    // call always has them reversed or equal: b = 5 asks for Next(5, -5).
    const int32_t a = static_cast<int32_t>(inputs.Next()), b = static_cast<int32_t>(inputs.Below(1000));
    hasher.I32(random.Next(a, b));
    hasher.I32(random.Next(b, -b));
    hasher.I32(random.Next(INT32_MIN, INT32_MAX));
    hasher.Raw(random.NextFP());
    const float lo = inputs.Float(), hi = inputs.Float();
    hasher.Raw(random.Next(lo, hi));
    const FP fpLo = inputs.Within(1000), fpHi = inputs.Within(1000);
    hasher.Raw(random.Next(fpLo, fpHi));
    hasher.Float(random.NextFloat());
    hasher.Float(random.NextFloat(i & 1));
    hasher.Float(random.NextFloatPositive());
    hasher.Double(random.NextDouble());
    // Together with i & 1 above, four successive rounds cover all four combinations of the two
    // flags.
    hasher.Double(random.NextDouble((i & 2) != 0));
    hasher.Double(random.NextDoublePositive());
    hasher.Double(random.Next53BitRes());
  }
}

}  // namespace

VORN_DIGEST_SECTION(FRandom) {
  Inputs inputs(0x0401);
  for (int32_t seed : {0, 1, 5489, -1, INT32_MIN, INT32_MAX, 42}) {
    FRandom random(seed);
    // inputs runs on across the seeds, so reordering the seeds changes the arguments each one
    // meets.
    Draws(hasher, random, inputs, 20000);
  }
  for (int k = 0; k < 40; ++k) {
    // The added 1 rules out an empty key: lengths are 1 to 8 for the first 20 keys, then 1 to
    // 1000.
    std::vector<int32_t> key(1 + inputs.Below(k < 20 ? 8 : 1000));
    for (int32_t& word : key) word = static_cast<int32_t>(inputs.Next());
    FRandom random(key);
    Draws(hasher, random, inputs, 1000);
    // Reseeds a generator already in use, so any state surviving from the key would show in the
    // next draws.
    random.Initialize(static_cast<int32_t>(inputs.Next()));
    Draws(hasher, random, inputs, 200);
  }
}
