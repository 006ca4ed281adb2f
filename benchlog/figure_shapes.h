// The figure shapes the JSON writer keeps: a figure's text around its value.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_fields.h"

namespace benchlog {

// A figure's text without its value, its shape, follows from the figure's
// other fields alone, and those repeat from record to record of a build.
// The JSON writer keeps each shape it has seen once (up to a bound, so
// that memory stays flat whatever the log) and writes a figure as its
// shape's text around its value.
class FigureShapes {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Starts the figures of a record of program p: its figures are most
  // likely those of the shapes of p's last record, in the same order.
  // Starts the figures of a record of program p: they are most likely
  // those of an earlier record, in the same order, so each shape keeps
  // the one that followed it, and each program the first of its last
  // record.
  void begin_record(Program p) {
    const size_t i = static_cast<size_t>(p);
    if (i >= first_.size()) first_.resize(i + 1, kNone);
    first_at_ = &first_[i];
    last_ = nullptr;
  }
  // The number of f's shape, made when new; kNone once the table is full.
  uint32_t find(const Figure &f) {
    uint32_t *hint = last_ ? &last_->next : first_at_;
    uint32_t id = *hint;
    if (id == kNone || !same(*shapes_[id], f)) {
      id = look_up(f);
      *hint = id;
    }
    last_ = id == kNone ? nullptr : shapes_[id].get();
    if (!last_) first_at_ = &none_;  // what follows a figure not kept is not known
    return id;
  }
  uint32_t look_up(const Figure &f) {
    key_of(f);
    const auto it = index_.find(key_);
    if (it != index_.end()) return it->second;
    if (shapes_.size() >= kMaxShapes || bytes_ >= kMaxBytes) return kNone;
    scratch_.clear();
    ObjectText o(scratch_);
    o.track_value();
    figure_fields(o, f);
    const size_t after = o.after_value() ? o.after_value() : scratch_.size();
    Shape s;
    s.before.assign(scratch_.data(), o.value_at());
    s.after.assign(scratch_.data() + after, scratch_.size() - after);
    s.figure = f;
    s.figure.value = 0;
    s.original = {f.sizeUnit, f.threadKind, f.unit, f.loop, f.dataType, f.role};
    s.sizeUnit = copy(f.sizeUnit, &s.figure.sizeUnit);
    s.threadKind = copy(f.threadKind, &s.figure.threadKind);
    s.unit = copy(f.unit, &s.figure.unit);
    s.loop = copy(f.loop, &s.figure.loop);
    s.dataType = copy(f.dataType, &s.figure.dataType);
    s.role = copy(f.role, &s.figure.role);
    bytes_ += 2 * key_.size() + s.before.size() + s.after.size() + sizeof s;
    const uint32_t id = static_cast<uint32_t>(shapes_.size());
    shapes_.push_back(std::make_unique<Shape>(std::move(s)));
    // The copies' texts moved with the strings that hold them, unless
    // kept inside the string object (short ones): point again.
    Shape &kept = *shapes_.back();
    point(kept.sizeUnit, &kept.figure.sizeUnit);
    point(kept.threadKind, &kept.figure.threadKind);
    point(kept.unit, &kept.figure.unit);
    point(kept.loop, &kept.figure.loop);
    point(kept.dataType, &kept.figure.dataType);
    point(kept.role, &kept.figure.role);
    index_.emplace(key_, id);
    return id;
  }
  // The value and its text (figure_fields).
  static void append_value(Text &out, double v) {
    append_double(out, v);
    out += ",\"text\":";
    if (std::isfinite(v))
      append_string(out, three_digits(v));
    else
      out += "null";
  }
  // Appends the figure of shape id and value v after the keys of its
  // record (the text starts with ",").
  void append_after_head(Text &out, uint32_t id, double v) const {
    const Shape &s = *shapes_[id];
    out += s.before;
    append_value(out, v);
    out += s.after;
    out += '}';
  }
  // Appends it as an object of its own (the JSON Lines form).
  void append_alone(Text &out, uint32_t id, double v) const {
    const Shape &s = *shapes_[id];
    out += '{';
    out.append(s.before.data() + 1, s.before.size() - 1);
    append_value(out, v);
    out += s.after;
    out += '}';
  }

 private:
  static constexpr size_t kMaxShapes = size_t(1) << 16, kMaxBytes = size_t(4) << 20;
  struct Shape {
    std::string before, after;  // the text up to the value, and after it
    // The figure's fields but the value, its texts pointing to the copies
    // below.
    Figure figure;
    std::string sizeUnit, threadKind, unit, loop, dataType, role;
    struct {
      const char *sizeUnit, *threadKind, *unit, *loop, *dataType, *role;
    } original;
    uint32_t next = kNone;  // the shape that last came after this one
  };
  static std::string copy(const char *s, const char **to) {
    if (!s) {
      *to = nullptr;
      return {};
    }
    return s;
  }
  static void point(const std::string &s, const char **to) {
    if (*to) *to = s.c_str();
  }
  // a: the copy; original: the text it was copied from.  The figures'
  // texts are those of the programs' tables (constants), so the same
  // pointer is the same text.
  static bool same_text(const char *a, const char *original, const char *b) {
    if (!a || !b) return a == b;
    return b == original || strcmp(a, b) == 0;
  }
  template <class T>
  static bool same_bits(const T &a, const T &b) {
    return memcmp(&a, &b, sizeof a) == 0;
  }
  // Whether f's fields but the value are those of s: the fields key_of
  // reads, compared as its key compares them.
  static bool same(const Shape &s, const Figure &f) {
    const Figure &g = s.figure;
    return g.measurement.size() == f.measurement.size() &&
           memcmp(g.measurement.data(), f.measurement.data(), f.measurement.size()) == 0 &&
           same_bits(g.size, f.size) && g.hasSize == f.hasSize &&
           same_text(g.sizeUnit, s.original.sizeUnit, f.sizeUnit) && g.sizeBytes == f.sizeBytes &&
           g.threads == f.threads && same_text(g.threadKind, s.original.threadKind, f.threadKind) &&
           same_text(g.unit, s.original.unit, f.unit) && g.ops == f.ops &&
           same_text(g.loop, s.original.loop, f.loop) &&
           same_text(g.dataType, s.original.dataType, f.dataType) && g.stride == f.stride &&
           g.workers == f.workers && same_text(g.role, s.original.role, f.role);
  }
  template <class T>
  void raw(const T &v) {
    key_.append(reinterpret_cast<const char *>(&v), sizeof v);
  }
  void str(const char *s) {
    const size_t n = s ? strlen(s) : ~size_t(0);
    raw(n);
    if (s) key_.append(s, n);
  }
  // Every field figure_fields writes but the value.
  void key_of(const Figure &f) {
    key_.clear();
    raw(f.measurement.size());
    key_ += f.measurement;
    raw(f.size);
    raw(f.hasSize);
    str(f.sizeUnit);
    raw(f.sizeBytes);
    raw(f.threads);
    str(f.threadKind);
    str(f.unit);
    raw(f.ops);
    str(f.loop);
    str(f.dataType);
    raw(f.stride);
    raw(f.workers);
    str(f.role);
  }
  std::string key_;
  Text scratch_;
  std::vector<std::unique_ptr<Shape>> shapes_;
  std::vector<uint32_t> first_ = std::vector<uint32_t>(1, kNone);
  uint32_t *first_at_ = &first_[0];
  uint32_t none_ = kNone;  // a hint slot that is written and never used
  Shape *last_ = nullptr;  // the shape of the record's last figure
  std::unordered_map<std::string, uint32_t> index_;
  size_t bytes_ = 0;
};

}  // namespace benchlog
