// The conversions of a printf format, read back: what benchlog needs to
// split a printed row into its figures by the same format that printed it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace printf_format {

struct Conversion {
  bool left = false, zero = false, sign = false, space = false, alt = false;
  int width = 0;
  int precision = -1;         // -1: none given
  char kind = 0;              // 'd', 'f', 'e', 's', ...
  size_t at = 0, length = 0;  // where it stands in the format, and its length
};

// The conversion that starts with the '%' at `at`; false if there is none.
bool parse_conversion(std::string_view format, size_t at, Conversion *c);

// Every conversion of the format, in order ("%%" is none).
std::vector<Conversion> conversions(std::string_view format);

// The literal text before the format's first conversion.
std::string_view text_before_conversion(std::string_view format);

}  // namespace printf_format
