// A coverage-guided fuzz target for benchlog's readers: the input is a run
// index (runs.jsonl) and a results log, separated by the first NUL byte
// (no NUL: all of it is the log, beside no index).  The index is read as
// the one beside F/fuzz.txt, whose size is the log part's; each record of
// the log is derived with it and written in every output form, the
// thinned lines form among them, into a memory stream; then all of them
// go through compare (columns by two fields, the gate on), the sets of
// rounds and the steps of their history (as text and as JSON).  Built only by the fuzz preset
// (clang with -fsanitize=fuzzer,address,undefined); the seed corpus is the test logs in
// benchlog/testdata, with and without an index before them
// (docs/testing.md).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "derive.h"
#include "logparse.h"
#include "output.h"
#include "sets.h"
#include "steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view runs = nul == std::string_view::npos ? "" : input.substr(0, nul);
  const std::string_view log = nul == std::string_view::npos ? input : input.substr(nul + 1);
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  if (!out) return 0;
  {
    benchlog::RunIndex index;
    index.load_text(
        "F", "F/runs.jsonl", runs, [&](const std::string &) { return uint64_t(log.size()); },
        [](const std::string &, long, const std::string &) {});
    benchlog::MachineCache machines;
    benchlog::JsonWriter document(out, false);
    benchlog::JsonWriter lines(out, true, benchlog::JsonWriter::Form::lines);
    benchlog::JsonWriter thin(out, false, benchlog::JsonWriter::Form::lines);
    thin.set_thin(1 + size % 3);  // few enough that records are left out
    benchlog::CsvWriter csv(out);
    benchlog::StepsCollector steps;
    std::vector<benchlog::Entry> entries;
    benchlog::parse_text(
        log, "F/fuzz.txt",
        [&](benchlog::Record &&r) {
          benchlog::Entry e = benchlog::derive(std::move(r), index, machines);
          benchlog::list_line(out, e);
          benchlog::show_record(out, e);
          benchlog::check_line(out, e);
          document.add(e);
          lines.add(e);
          thin.add(e);
          csv.add(e);
          steps.add(e, size % 2);
          entries.push_back(std::move(e));
        },
        [](const std::string &, long, long, const std::string &) {});
    document.finish();
    lines.finish();
    thin.finish();
    csv.finish();
    benchlog::CompareOptions options;
    options.by = {"cpus", "host"};
    options.failAbove = 5;
    benchlog::compare_table(out, entries, options);
    benchlog::show_sets(out, benchlog::round_sets(entries, size % 2));
    benchlog::StepsOptions text, json;
    text.failOnStep = true;
    json.json = true;
    steps.finish(out, text);
    steps.finish(out, json);
  }
  fclose(out);
  free(buf);
  return 0;
}
