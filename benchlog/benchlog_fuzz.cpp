// A coverage-guided fuzz target for benchlog's reader: the input is read as
// one results log, each record is derived and written in every output form
// (the steps of its history too) into a memory stream.  Built only by the
// fuzz preset (clang with -fsanitize=fuzzer,address,undefined); the seed
// corpus is the test logs in benchlog/testdata.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "derive.h"
#include "logparse.h"
#include "output.h"
#include "steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  if (!out) return 0;
  {
    const benchlog::RunIndex index;
    benchlog::MachineCache machines;
    benchlog::JsonWriter document(out, false);
    benchlog::JsonWriter lines(out, true, benchlog::JsonWriter::Form::lines);
    benchlog::CsvWriter csv(out);
    benchlog::StepsCollector steps;
    benchlog::parse_text(
        std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.txt",
        [&](benchlog::Record &&r) {
          const benchlog::Entry e = benchlog::derive(std::move(r), index, machines);
          benchlog::list_line(out, e);
          benchlog::show_record(out, e);
          benchlog::check_line(out, e);
          document.add(e);
          lines.add(e);
          csv.add(e);
          steps.add(e, false);
        },
        [](const std::string &, long, long, const std::string &) {});
    document.finish();
    lines.finish();
    csv.finish();
    benchlog::StepsOptions text, json;
    json.json = true;
    steps.finish(out, text);
    steps.finish(out, json);
  }
  fclose(out);
  free(buf);
  return 0;
}
