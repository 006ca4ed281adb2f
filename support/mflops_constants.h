// The 23 constants of the MFLOPS kernels (brasmoor, velshade, tessivar).
// They were chosen as single-precision values; these are their exact bits.
// The double-precision build widens the same values.
#pragma once

#include <bit>

namespace mflops {

struct Constants {
  float a, x, b, c, d, e, f, g, h, j, k, l, m, o, p, q, r, s, t, u, v, w, y;
};

inline constexpr Constants constants = {
    std::bit_cast<float>(0x37A7C5ACu),  // a 0.000020
    std::bit_cast<float>(0x3F7FFCB9u),  // x 0.999950
    std::bit_cast<float>(0x3F7FFEB0u),  // b 0.999980
    std::bit_cast<float>(0x37388CA4u),  // c 0.000011
    std::bit_cast<float>(0x3F80005Cu),  // d 1.000011
    std::bit_cast<float>(0x3749539Cu),  // e 0.000012
    std::bit_cast<float>(0x3F7FFF7Au),  // f 0.999992
    std::bit_cast<float>(0x375A1A93u),  // g 0.000013
    std::bit_cast<float>(0x3F80006Du),  // h 1.000013
    std::bit_cast<float>(0x376AE18Bu),  // j 0.000014
    std::bit_cast<float>(0x3F7FFF9Bu),  // k 0.999994
    std::bit_cast<float>(0x377BA882u),  // l 0.000015
    std::bit_cast<float>(0x3F80007Eu),  // m 1.000015
    std::bit_cast<float>(0x378637BDu),  // o 0.000016
    std::bit_cast<float>(0x3F7FFFBDu),  // p 0.999996
    std::bit_cast<float>(0x378E9B39u),  // q 0.000017
    std::bit_cast<float>(0x3F80008Fu),  // r 1.000017
    std::bit_cast<float>(0x3796FEB5u),  // s 0.000018
    std::bit_cast<float>(0x3F800097u),  // t 1.000018
    std::bit_cast<float>(0x379F6230u),  // u 0.000019
    std::bit_cast<float>(0x3F80009Fu),  // v 1.000019
    std::bit_cast<float>(0x37B02928u),  // w 0.000021
    std::bit_cast<float>(0x3F8000B0u),  // y 1.000021
};

}  // namespace mflops
