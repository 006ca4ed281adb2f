// Reader of the suite's results logs.
//
// A log is read once, line by line, from a fixed-size buffer; each record
// is handed to the caller as soon as it ends and then forgotten, so memory
// stays the same whatever the size of the log.  The parser reads the lines
// every program writes: the hash line that opens a record, the banner that
// names the program and build, the end-of-test line, the system
// information block and the additional-information note.  The rest of a
// record's body (its table rows, read by the printf field widths the
// program uses so that figures which touch are still told apart, its
// summary and verdict lines) is read by the program's reader, in the
// program's folder, behind one interface (program_reader.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace benchlog {

class RecordChecks;
class ProgramReader;
struct ReaderPlugin;

// Every program of the table of programs (programs.def), in its order.
enum class Program {
  unknown,
#define PROGRAM(name, ...) name,
#include "programs.def"
#undef PROGRAM
};
const char *program_name(Program p);

struct ProgramInfo;
// The program's entry in the table of programs (Program::unknown has one
// too, with no log and no reader).
const ProgramInfo *program_info(Program p);
// Every program of the table, in its order (Program::unknown left out).
const std::vector<Program> &programs();
// The program of that name (its build declarations' name); Program::unknown
// when the table has none.
Program program_named(std::string_view name);
// The results logs the programs write, each once, in the table's order.
std::vector<const char *> log_names();

// One measured figure, in long form.
struct Figure {
  std::string measurement;  // the table's column heading, e.g. "2 Ops/Word 12.8"
  double size = 0;
  bool hasSize = false;
  const char *sizeUnit = nullptr;    // "KB", "words", "N" or null
  long long sizeBytes = -1;          // -1: not defined
  int threads = -1;                  // -1: none; -2: the OpenMP team
  const char *threadKind = nullptr;  // "threads", "workers", "team" or null
  double value = 0;
  const char *unit = "";
  // The parts of the measurement the program's table has (-1 or null: none).
  int ops = -1;                    // operations per word
  const char *loop = nullptr;      // loop, operation, module or column name
  const char *dataType = nullptr;  // "Dble", "Sngl", "Int32"
  int stride = -1;                 // words per step
  int workers = -1;                // worker threads besides the caller (0: none)
  // What the figure is when it is no result of the benchmark, only a
  // number of its table that csv and json carry: "check" (a check value,
  // a residual, a first result), "detail" (what a row says of its
  // measurement: its seconds, its passes); null for a result.  show,
  // compare, steps and the sets of rounds take results only.
  const char *role = nullptr;
};

// Verdict a program printed (or the parser re-derived).
enum class Verdict { ok, errors, incomplete };
const char *verdict_name(Verdict v);

struct Record {
  std::string file;
  int index = 0;             // 1-based within the file
  uint64_t startOffset = 0;  // byte offset of the record's first line
  uint64_t endOffset = 0;    // one past its last byte
  long firstLine = 0;
  Program program = Program::unknown;
  std::string build;
  std::string start, end;  // ISO 8601 local time, empty when missing
  std::string cpuinfo, version;
  bool hasNote = false;
  std::string note;  // without its line end
  bool interrupted = false;
  bool complete = false;  // end of the record reached as the program writes it
  // Where a record that is not complete stopped, for people ("no end of
  // test", ...); empty for a complete or interrupted record.
  std::string cutShort;
  int damagedRows = 0;  // table rows whose figures did not fill the columns
  std::vector<Figure> figures;

  // What the program printed about its own checks.
  bool printedErrors = false;
  std::vector<std::string> printedNotes;  // the failure lines as printed
  // Data for re-deriving the checks.
  int rows = 0;  // table rows read
  // What the program's reader left for the checks of its own (a check
  // table, a residual summary); null when it has none.
  std::shared_ptr<const RecordChecks> checks;
};

// A printf conversion of a table row: "%8d" is {8, 0, 'd'}, "%7.1f" {7, 1, 'f'},
// "%15.8e" {15, 8, 'e'}.
struct FieldSpec {
  int width, precision;
  char kind;  // 'd', 'f' or 'e'
};

// Called for text that belongs to no record, or that a record's layout
// does not explain: file, first line number, number of lines.
using SkipFn =
    std::function<void(const std::string &file, long line, long count, const std::string &why)>;
using RecordFn = std::function<void(Record &&)>;

// Feeds lines to the record state machine.  Lines are given without their
// line end (a trailing '\r' is dropped here); `terminated` is false only for
// a last line that had no line end.
class Parser {
 public:
  Parser(std::string file, RecordFn onRecord, SkipFn onSkip);
  ~Parser();
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;
  void line(std::string_view text, uint64_t offset, long lineNo, bool terminated);
  // End of input: the record in progress (if any) is handed over.
  void finish(uint64_t endOffset);

 private:
  friend class Body;
  enum class Phase { outside, banner, body, cpuinfo, version, note, done };
  void begin(uint64_t offset, long lineNo);
  void close(uint64_t endOffset);
  void skip(long lineNo, const std::string &why);
  void flush_skip();
  bool banner_line(std::string_view s);
  void start_body();
  void body_line(std::string_view s, bool terminated);

  std::string file_;
  RecordFn onRecord_;
  SkipFn onSkip_;
  Phase phase_ = Phase::outside;
  Record rec_;
  bool inRecord_ = false;
  int count_ = 0;
  long skipFirst_ = 0, skipCount_ = 0;
  std::string skipWhy_;
  uint64_t lastEnd_ = 0;
  bool blankBefore_ = false;  // the line before was empty, at blankOffset_
  uint64_t blankOffset_ = 0;
  // The reader of the record's body (its program's), and its headings.
  std::unique_ptr<ProgramReader> reader_;
  const std::vector<std::string> *headings_ = nullptr;
  // Where in the frame's lines after the body the record is.
  enum class Step {
    beforeCpuinfo,   // the system information block, before its cpuinfo
    cpuinfo,         // the cpuinfo text
    afterNote,       // the note was read: an empty line may follow
    afterNoteBlank,  // and it did
  } step_ = Step::beforeCpuinfo;
  bool sawEnd_ = false;
  // The line being read, and whether it has a line end.
  long lineNo_ = 0;
  bool terminated_ = true;
  // A row that ended before its last column: an interrupted or cut run
  // leaves one as the record's last row; anywhere else the row is damaged.
  struct ShortRow {
    bool active = false;
    long line = 0;
    size_t figures = 0;
    int rows = 0;
  } short_;
  int row(std::string_view fields, const std::vector<FieldSpec> &specs, double *v, bool tailAllowed,
          size_t *endPos);
  void damaged(long lineNo);
  void collect(std::string_view s);
  std::string text_;  // cpuinfo or version text being collected, line by line
  int textLines_ = 0;
};

// A program's entry in the table of programs (programs.def, where its
// fields are described); the rest of benchlog finds the programs, their
// logs, banners, readers and row counts here (programs(), program_named(),
// log_names()).
struct ProgramInfo {
  Program program;
  const char *name;
  const char *logName;
  // The reader of its records' bodies, in the folder of the program the
  // table names as its reader (program_reader.h).
  const ReaderPlugin *reader;
  // A labelled banner's format, or null when the reader's banner test
  // knows the banner (ownBanner).
  const char *banner;
  bool ownBanner;
  int rows;               // the table rows a complete record has
  double typicalSeconds;  // 0: none known
  bool promptsForNote;    // it asks for a line of text for its record (NOTE)
};

// Reads a whole file through a Parser.  Returns false (and says why in
// *error) when the file cannot be read.
bool parse_file(const std::string &path, const RecordFn &onRecord, const SkipFn &onSkip,
                std::string *error);

// The same for text in memory (a log a test or another tool holds), under
// the given file name.
void parse_text(std::string_view text, const std::string &name, const RecordFn &onRecord,
                const SkipFn &onSkip);

// Splits the text of a note into the human part and the key=value fields
// after its last " | ".
void note_fields(const std::string &note, std::string *human,
                 std::map<std::string, std::string> *fields);

// "Tue Dec 22 19:50:09 2026" -> "2026-12-22T19:50:09"; empty if not that shape.
std::string iso_time(std::string_view asctimeText);

// Reads fields printed one after another by printf formats of the given
// widths ("%8d": {8, 0, 'd'}; "%7.1f": {7, 1, 'f'}; "%15.8e": {15, 8, 'e'}).
// Returns how many fields were read from the start of s; a field wider than
// its format (the figure did not fit) is still read whole.
int read_fields(std::string_view s, const std::vector<FieldSpec> &specs, double *out,
                size_t *endPos = nullptr);

}  // namespace benchlog
