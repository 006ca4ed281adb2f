#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace benchlog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string visible(const std::string &s) {
  if (s.find('\0') == std::string::npos) return s;
  std::string out;
  for (char c : s)
    if (c == '\0')
      out += kReplacement;
    else
      out += c;
  return out;
}

void Text::grow(size_t n) {
  const size_t used = size();
  const size_t cap = std::max(used + n, 2 * static_cast<size_t>(cap_ - begin_) + 4096);
  std::unique_ptr<char[]> mem(new char[cap]);
  if (used) memcpy(mem.get(), begin_, used);
  mem_ = std::move(mem);
  begin_ = mem_.get();
  end_ = begin_ + used;
  cap_ = begin_ + cap;
}

std::string number_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Whole numbers as such (100000, not 1e+05); others as short as they read back.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string three_digits(double v) {
  if (!std::isfinite(v)) return number_text(v);
  if (v == 0) return "0";
  const double a = std::fabs(v);
  char buf[64];
  if (a >= 100) {
    snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    int decimals = 2 - static_cast<int>(std::floor(std::log10(a)));
    // 9.996 rounds to 10.0, not 10.00.
    char probe[64];
    snprintf(probe, sizeof probe, "%.*f", decimals, a);
    if (std::log10(std::atof(probe)) >= 3 - decimals) decimals = std::max(0, decimals - 1);
    snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

}  // namespace benchlog
