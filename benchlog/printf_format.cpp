/*
 * Splits a printf format by hopping from '%' to '%': parse_conversion() reads one conversion, and
 * the length it reports tells conversions() where to resume.
 */
#include "printf_format.h"

#include <cstring>

namespace printf_format {

bool parse_conversion(std::string_view f, size_t at, Conversion *c) {
  *c = Conversion();
  c->at = at;
  size_t i = at + 1;
  for (; i < f.size(); i++) {
    if (f[i] == '-')
      c->left = true;
    else if (f[i] == '0')
      c->zero = true;
    else if (f[i] == '+')
      c->sign = true;
    else if (f[i] == ' ')
      c->space = true;
    else if (f[i] == '#')
      c->alt = true;
    else
      break;
  }
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; i++) c->width = c->width * 10 + (f[i] - '0');
  if (i < f.size() && f[i] == '.') {
    // A point without digits means precision 0, as in printf; -1 stays when there is no point.
    c->precision = 0;
    for (i++; i < f.size() && f[i] >= '0' && f[i] <= '9'; i++)
      c->precision = c->precision * 10 + (f[i] - '0');
  }
  while (i < f.size() && strchr("hlLzjt", f[i])) i++;
  if (i >= f.size()) return false;
  c->kind = f[i];
  // i is on the kind letter, so "%-8.2f" at 0 gives 5 + 1 - 0 = 6.
  c->length = i + 1 - at;
  return strchr("diuxXfFeEgGsc%", c->kind) != nullptr;
}

std::vector<Conversion> conversions(std::string_view f) {
  std::vector<Conversion> out;
  for (size_t p = f.find('%'); p != std::string_view::npos; p = f.find('%', p)) {
    Conversion c;
    if (!parse_conversion(f, p, &c)) break;
    if (c.kind != '%') out.push_back(c);
    // Steps over "%%" whole, or its second '%' would start a conversion.
    p += c.length;
  }
  return out;
}

// Without a '%', find gives npos and the whole format is returned.
std::string_view text_before_conversion(std::string_view f) { return f.substr(0, f.find('%')); }

}  // namespace printf_format
