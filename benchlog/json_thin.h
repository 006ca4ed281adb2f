// What the thinned JSON Lines form keeps while records come (thin.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "json.h"

namespace benchlog {

// What the thinned lines form keeps of its series (see json.h).
struct JsonWriter::Thin {
  // A record that may be written at the end: its figures as keep_figures
  // gives them, and for a series' latest the record object's text.
  struct Held {
    std::string start, suite;
    long order = -1;
    bool written = false, passed = true;
    Text record, figures;
    void swap(Held &o) noexcept {
      start.swap(o.start);
      suite.swap(o.suite);
      std::swap(order, o.order);
      std::swap(written, o.written);
      std::swap(passed, o.passed);
      record.swap(o.record);
      figures.swap(o.figures);
    }
  };
  // The latest record of a run date: its figures, in as little memory as
  // they take.
  struct Dated {
    std::string start;
    long order = -1;
    bool written = false;
    std::string figures;
  };
  struct Series {
    std::string key;  // the "series" object's text
    long records = 0, written = 0, notPassed = 0, writtenNotPassed = 0;
    std::string firstStart;
    std::map<std::string, long> suites;  // of the records not written
    Held latest;
    std::map<std::string, Dated> dates;  // by run date
  };
  uint64_t keep = 0;
  long order = 0;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::unique_ptr<Series>> series;
  Held scratch;
  Text key;
  std::string cpus;
};

}  // namespace benchlog
