// The keys of benchlog's JSON objects, written once for a json object and
// for text written straight (ObjectText).
#pragma once

#include "derive.h"
#include "json_text.h"

namespace benchlog {

// A figure as benchlog shows it (three_digits), for readers that show
// figures: null where the value is null.
inline json figure_text(double v) {
  return std::isfinite(v) ? json(three_digits(v)) : json(nullptr);
}

// A number, or null where it is none (NaN, infinite).
inline json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The keys that open both a record and each of its figures, into a json
// object or straight into text (ObjectText).
template <class J>
void identity_fields(J &j, const Entry &e) {
  const Record &r = e.rec;
  j["file"] = r.file;
  j["record"] = r.index;
  j["program"] = program_name(r.program);
  j["build"] = r.build;
  if (r.start.empty())
    j["start"] = nullptr;
  else
    j["start"] = r.start;
  if (r.end.empty())
    j["end"] = nullptr;
  else
    j["end"] = r.end;
  j["machine_key"] = e.machine.key;
  j["machine"] = e.machine.name;
  j["verdict"] = verdict_name(e.printed);
}

// The keys of a figure after those of identity(), into a json object or
// straight into text (ObjectText): one list for both.
//
// figure_json's object: identity(), "emulated", then these.  In the JSON
// Lines form a figure has only these: its record's keys are on its line.
template <class J>
void figure_fields(J &j, const Figure &f) {
  j["measurement"] = f.measurement;
  j["size"] = f.hasSize ? json(f.size) : json(nullptr);
  if (f.sizeUnit)
    j["size_unit"] = f.sizeUnit;
  else
    j["size_unit"] = nullptr;
  j["size_bytes"] = f.sizeBytes >= 0 ? json(f.sizeBytes) : json(nullptr);
  if (f.threads == -2)
    j["threads"] = "team";
  else if (f.threads >= 0)
    j["threads"] = f.threads;
  else
    j["threads"] = nullptr;
  if (f.threadKind)
    j["thread_kind"] = f.threadKind;
  else
    j["thread_kind"] = nullptr;
  j["value"] = std::isfinite(f.value) ? json(f.value) : json(nullptr);
  j["text"] = figure_text(f.value);
  j["unit"] = f.unit;
  if (f.ops >= 0) j["ops"] = f.ops;
  if (f.loop) j["loop"] = f.loop;
  if (f.dataType) j["data_type"] = f.dataType;
  if (f.stride >= 0) j["stride"] = f.stride;
  if (f.workers >= 0) j["workers"] = f.workers;
  if (f.role) j["role"] = f.role;
}

// A figure's keys without its value and text: what names it in the
// statistics' documents (sets, steps, series).
inline json figure_keys(const Figure &f) {
  json j;
  figure_fields(j, f);
  j.erase("value");
  j.erase("text");
  return j;
}

// Appends the record as record_json gives it.
void append_record(Text &out, const Entry &e, bool shareSafe);

}  // namespace benchlog
