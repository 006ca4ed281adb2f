// Output text: the buffer the writers build their output in, and the texts
// of numbers and of log fields on a line.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace benchlog {

// Output text built in place, for the writers that produce a lot of it:
// appends are a check and a copy, made inline.
class Text {
 public:
  Text() = default;
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  [[gnu::always_inline]] void room(size_t n) {
    if (static_cast<size_t>(cap_ - end_) < n) [[unlikely]]
      grow(n);
  }
  [[gnu::always_inline]] void append(const char *s, size_t n) {
    if (n == 0) return;  // s may be null then (an empty view or Text)
    room(n);
    memcpy(end_, s, n);
    end_ += n;
  }
  void append(const char *b, const char *e) { append(b, static_cast<size_t>(e - b)); }
  void append(std::string_view s) { append(s.data(), s.size()); }
  Text &operator+=(char c) {
    room(1);
    *end_++ = c;
    return *this;
  }
  Text &operator+=(const char *s) {
    append(s, strlen(s));
    return *this;
  }
  Text &operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  Text &operator+=(const std::string &s) {
    append(s.data(), s.size());
    return *this;
  }
  Text &operator+=(const Text &t) {
    append(t.data(), t.size());
    return *this;
  }
  const char *data() const { return begin_; }
  char *data() { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return end_ == begin_; }
  void clear() { end_ = begin_; }
  void resize(size_t n) { end_ = begin_ + n; }  // n <= size()
  void pop_back() { --end_; }
  void swap(Text &o) noexcept {
    mem_.swap(o.mem_);
    std::swap(begin_, o.begin_);
    std::swap(end_, o.end_);
    std::swap(cap_, o.cap_);
  }

 private:
  [[gnu::noinline]] void grow(size_t n);
  std::unique_ptr<char[]> mem_;
  char *begin_ = nullptr, *end_ = nullptr, *cap_ = nullptr;
};

// Three significant digits (whole numbers from 100 up): 0.00412, 1.02, 12.3, 4567.
std::string three_digits(double v);

// Shortest text that reads back as the same double.
std::string number_text(double v);

// Text of a log field for a line meant for a terminal (list, show, check,
// compare): a control byte is written as \x and two hex digits (ESC as
// \x1b), so that text in a log cannot move the cursor, clear the screen or
// retitle the window; so are the C1 controls (U+0080 to U+009F, and bytes
// 0x80 to 0x9F that are not part of a UTF-8 character).  A NUL byte
// (zero-filled blocks of a log that lost power) becomes U+FFFD.  Everything
// else, a backslash included, is kept as it is.  CSV and JSON keep the bytes.
std::string visible(const std::string &s);

}  // namespace benchlog
