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

namespace {

// The length of the well-formed UTF-8 sequence at s[i] of two to four
// bytes, or 0.
size_t utf8_length(const std::string &s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; k++)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string visible(const std::string &s) {
  const auto plain = [](unsigned char c) { return c >= 0x20 && c != 0x7F && c < 0x80; };
  size_t i = 0;
  while (i < s.size() && plain(static_cast<unsigned char>(s[i]))) i++;
  if (i == s.size()) return s;
  std::string out = s.substr(0, i);
  char hex[8];
  const auto escape = [&](unsigned char c) {
    snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  };
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (plain(c)) {
      out += static_cast<char>(c);
      i++;
    } else if (c == 0) {
      out += kReplacement;
      i++;
    } else if (c < 0x80) {  // C0 controls and DEL
      escape(c);
      i++;
    } else if (const size_t n = utf8_length(s, i)) {
      // U+0080 to U+009F, the C1 controls, are escaped too; any other
      // character stays as it is.
      if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
        escape(c);
        escape(static_cast<unsigned char>(s[i + 1]));
      } else {
        out.append(s, i, n);
      }
      i += n;
    } else {
      // A byte that is not UTF-8: one of 0x80 to 0x9F is a C1 control to a
      // terminal that takes 8-bit ones; the others stay as they are.
      if (c <= 0x9F)
        escape(c);
      else
        out += static_cast<char>(c);
      i++;
    }
  }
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
