// korrantis2: staggered segments, in blocks of 384, 384, 192, 128, 128 and
// 64 words (staggeredShape), so that a segment of 384 words holds whole
// blocks of every kernel.
#include "sweep.h"

namespace korrantis {

void inc32words(int t) { staggered<1>(t); }
void inc16words(int t) { staggered<2>(t); }
void inc8words(int t) { staggered<3>(t); }
void inc4words(int t) { staggered<4>(t); }
void inc2words(int t) { staggered<5>(t); }
void inc1word(int t) { staggered<6>(t); }

}  // namespace korrantis
