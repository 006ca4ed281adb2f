// korrantis: every thread sweeps the whole data from word 0, in blocks of
// 768, 768, 384, 256, 128 and 64 words (fromZeroShape).
#include "sweep.h"

namespace korrantis {

void inc32words(int t) { fromZero<1>(t); }
void inc16words(int t) { fromZero<2>(t); }
void inc8words(int t) { fromZero<3>(t); }
void inc4words(int t) { fromZero<4>(t); }
void inc2words(int t) { fromZero<5>(t); }
void inc1word(int t) { fromZero<6>(t); }

}  // namespace korrantis
