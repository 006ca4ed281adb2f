// JSON text written straight into a Text, for the writers that produce a
// lot of it: the same bytes as dump() of the json value, without building
// one.
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "text.h"

namespace benchlog {

using json = nlohmann::ordered_json;

// Logs may hold any bytes; JSON text must be UTF-8.
inline std::string dump(const json &j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_json(Text &out, const json &j);
// Whether none of the 8 bytes needs escaping or is outside ASCII.
inline bool plain8(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const uint64_t control = (x - ones * 0x20) & ~x;  // some byte below 0x20
  const uint64_t q = x ^ (ones * '"'), bs = x ^ (ones * '\\');
  const uint64_t quote = (q - ones) & ~q, backslash = (bs - ones) & ~bs;
  return ((control | quote | backslash | x) & high) == 0;
}

inline void append_string(Text &out, std::string_view s) {
  const size_t start = out.size();
  out += '"';
  const char *p = s.data();
  const char *const end = p + s.size();
  while (p < end) {
    // Plain text in blocks of 8 bytes.
    const char *run = p;
    uint64_t block;
    while (end - p >= 8 && (memcpy(&block, p, 8), plain8(block))) p += 8;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 &&
           static_cast<unsigned char>(*p) < 0x80 && *p != '"' && *p != '\\')
      p++;
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c >= 0x80) {
          // UTF-8 checked and invalid bytes replaced as dump() does.
          out.resize(start);
          out += dump(json(std::string(s)));
          return;
        }
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
    }
  }
  out += '"';
}

inline void append_double(Text &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // Whole numbers as dump() gives them ("12800.0"), without its shortest
  // digits search.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char *p = buf;
    if (std::signbit(v)) *p++ = '-';
    // Room kept for the ".0".
    p = std::to_chars(p, buf + sizeof buf - 2, static_cast<long long>(std::fabs(v))).ptr;
    *p++ = '.';
    *p++ = '0';
    out.append(buf, p);
    return;
  }
  char *end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

template <class T>
inline void append_integer(Text &out, T v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// An object being written as text: o["key"] = value appends ,"key":value.
// It takes what figure_fields assigns to a json object.
class ObjectText {
 public:
  // open: the object starts here ("{" before the first key); else keys
  // follow others already written.
  explicit ObjectText(Text &out, bool open = false) : out_(out), open_(open) {}
  // Where the text of the key "value" starts and where the key after it
  // and its "text" begins, for the figure shapes below (0: not seen).
  void track_value() { track_ = true; }
  size_t value_at() const { return valueAt_; }
  size_t after_value() const { return afterValue_; }
  class Slot {
   public:
    explicit Slot(Text &out) : out_(out) {}
    void operator=(bool v) { out_ += v ? "true" : "false"; }
    template <std::integral T>
    void operator=(T v) {
      append_integer(out_, v);
    }
    void operator=(double v) { append_double(out_, v); }
    void operator=(std::nullptr_t) { out_ += "null"; }
    void operator=(const char *v) { append_string(out_, v); }
    void operator=(const std::string &v) { append_string(out_, v); }
    void operator=(const json &v) { append_json(out_, v); }
    // The value's text is the caller's to write.
    Text &text() { return out_; }

   private:
    Text &out_;
  };
  // Keys are the code's own plain words: written as they are.
  template <size_t N>
  [[gnu::always_inline]] Slot operator[](const char (&key)[N]) {
    if (track_ && valueAt_ && !afterValue_ && !(N == 5 && memcmp(key, "text", 4) == 0)) [[unlikely]]
      afterValue_ = out_.size();
    out_ += open_ ? '{' : ',';
    open_ = false;
    out_ += '"';
    out_.append(key, N - 1);
    out_.append("\":", 2);
    if (track_ && N == 6 && memcmp(key, "value", 5) == 0) valueAt_ = out_.size();
    return Slot(out_);
  }

 private:
  Text &out_;
  bool open_;
  bool track_ = false;
  size_t valueAt_ = 0, afterValue_ = 0;
};

// A json value of either kind as JSON text; in an object the key `skip`
// (when not null) is left out, and the key "fields", when skipFieldsHost,
// has its own "host" left out.
template <class J>
void append_any(Text &out, const J &j, const char *skip = nullptr, bool skipFieldsHost = false) {
  switch (j.type()) {
    case J::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto &[k, v] : j.items()) {
        if (skip && k == skip) continue;
        if (!first) out += ',';
        first = false;
        append_string(out, k);
        out += ':';
        if (skipFieldsHost && k == "fields" && v.is_object())
          append_any(out, v, "host");
        else
          append_any(out, v);
      }
      out += '}';
      break;
    }
    case J::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto &v : j) {
        if (!first) out += ',';
        first = false;
        append_any(out, v);
      }
      out += ']';
      break;
    }
    case J::value_t::string:
      append_string(out, j.template get_ref<const std::string &>());
      break;
    case J::value_t::boolean:
      out += j.template get<bool>() ? "true" : "false";
      break;
    case J::value_t::number_integer:
      append_integer(out, j.template get<typename J::number_integer_t>());
      break;
    case J::value_t::number_unsigned:
      append_integer(out, j.template get<typename J::number_unsigned_t>());
      break;
    case J::value_t::number_float:
      append_double(out, j.template get<double>());
      break;
    default:
      out += j.dump(-1, ' ', false, J::error_handler_t::replace);
      break;
  }
}

}  // namespace benchlog
