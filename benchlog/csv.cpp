/*
 * Turns each record into CSV lines, one per figure, gathered in a buffer that goes to the stream
 * once it reaches the chunk size. The constructor puts the header line in that buffer first, add()
 * appends a record's lines and finish() writes and empties it. Free text passes through
 * append_csv, which quotes a field where needed.
 */
#include "csv.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json_text.h"

namespace benchlog {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Whether any of the 8 bytes of x is c.
inline bool has_byte(uint64_t x, unsigned char c) {
  // A byte equal to c becomes 0 in y, and subtracting 1 sets its high bit: ',' gives 0x00, then
  // 0xFF. Masking with ~y drops bytes whose high bit was already set.
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const uint64_t y = x ^ (ones * c);
  return ((y - ones) & ~y & high) != 0;
}

// Appends s as a CSV field: quoted when it holds a comma, quote or line
// end; a NUL byte becomes U+FFFD.
void append_csv(Text &out, std::string_view s) {
  bool quote = false, nul = false;
  size_t i = 0;
  // Skims eight bytes at a time; on a hit i stays at that word, so the byte loop below finds which
  // character it was.
  for (uint64_t x; i + 8 <= s.size(); i += 8) {
    memcpy(&x, s.data() + i, 8);
    if (has_byte(x, ',') || has_byte(x, '"') || has_byte(x, '\r') || has_byte(x, '\n') ||
        has_byte(x, 0))
      break;
  }
  for (; i < s.size(); i++) {
    const char c = s[i];
    quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
    nul |= c == '\0';
  }
  if (!quote && !nul) {
    out.append(s);
    return;
  }
  if (quote) out += '"';
  for (char c : s) {
    if (c == '\0') {
      out += kReplacement;
      continue;
    }
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
}

}  // namespace

CsvWriter::CsvWriter(FILE *out, size_t chunk) : out_(out), chunk_(chunk) {
  text_ +=
      "file,record,program,build,start,end,machine_key,machine,measurement,size,size_unit,"
      "size_bytes,threads,thread_kind,value,unit,verdict,emulated\n";
  // With chunk 0 the header goes out at once, and add() then writes after each record, as any size
  // reaches 0.
  if (!chunk_) finish();
}

void CsvWriter::finish() {
  if (!text_.empty()) fwrite(text_.data(), 1, text_.size(), out_);
  text_.clear();
}

void CsvWriter::add(const Entry &e) {
  const Record &r = e.rec;
  // The part of the line every figure of the record shares.
  Text head;
  append_csv(head, r.file);
  head += ',';
  append_integer(head, r.index);
  head += ',';
  head += program_name(r.program);
  head += ',';
  append_csv(head, r.build);
  head += ',';
  append_csv(head, r.start);
  head += ',';
  append_csv(head, r.end);
  head += ',';
  append_csv(head, e.machine.key);
  head += ',';
  append_csv(head, e.machine.name);
  head += ',';
  std::string tail = ",";
  tail += verdict_name(e.printed);
  tail += e.emulated ? ",true\n" : ",false\n";
  for (const Figure &f : r.figures) {
    text_ += head;
    append_csv(text_, f.measurement);
    text_ += ',';
    if (f.hasSize) text_ += number_text(f.size);
    text_ += ',';
    if (f.sizeUnit) text_ += f.sizeUnit;
    text_ += ',';
    if (f.sizeBytes >= 0) append_integer(text_, f.sizeBytes);
    text_ += ',';
    // -2 prints as "team"; other negative counts leave the field empty.
    if (f.threads == -2)
      text_ += "team";
    else if (f.threads >= 0)
      append_integer(text_, f.threads);
    text_ += ',';
    if (f.threadKind) text_ += f.threadKind;
    text_ += ',';
    text_ += number_text(f.value);
    text_ += ',';
    text_ += f.unit;
    text_ += tail;
  }
  if (text_.size() >= chunk_) finish();
}

}  // namespace benchlog
