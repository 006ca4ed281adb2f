// The run index (runs.jsonl), written by the suite runner beside the logs:
// one line per program run, naming the log and the byte range of its
// record, the build, the exit status, the wall time and the machine state
// of its answer line.  The format's one home: its writer and its readers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace benchlog {

// The run index's file name in a results folder.
constexpr const char *kRunIndexName = "runs.jsonl";

// The run index beside a log (runs.jsonl): its entries for that log.
class RunIndex {
 public:
  // Told of each line of a run index that is not read: its file, its line
  // number (from 1) and why.
  using Complaint = std::function<void(const std::string &file, long line, const std::string &why)>;
  // A log's size in bytes, by its name in the folder; nothing when there is
  // no such log.
  using LogSize = std::function<std::optional<uint64_t>(const std::string &log)>;

  // Loads the runs.jsonl in the folder of `logPath`, if there is one; each
  // line it cannot read is said on standard error.
  void load_for(const std::string &logPath);
  // Reads the text of the run index `indexPath` of the folder `dir`.  An
  // entry is kept when it is a JSON object that names its log and whose
  // byte range is two whole numbers within that log (0 <= start <= end <=
  // the log's size, when the log is there); every other line but an empty
  // one is told to `complain`.
  void load_text(const std::string &dir, const std::string &indexPath, std::string_view text,
                 const LogSize &logSize, const Complaint &complain);
  // The entry whose byte range holds `offset`, or null.
  const nlohmann::json *find(const std::string &logPath, uint64_t offset) const;

 private:
  struct Run {
    uint64_t start = 0, end = 0;
    nlohmann::json entry;
  };
  std::map<std::string, std::vector<Run>> byLog_;  // key: folder/log
  std::map<std::string, bool> loaded_;             // folders read
};

namespace state {

// One run, as the suite runner appends it.
struct RunLine {
  std::string log, program, binary, label, compiler, flags, started;
  uint64_t startOffset = 0, endOffset = 0;
  int status = 0;
  double wallSeconds = 0;
  nlohmann::ordered_json fields;  // an object of strings
  // A run of a set of rounds (run_suite.sh --repeat): the set's id, this
  // run's round and the set's rounds; "" and 0 otherwise.
  std::string set;
  int round = 0, rounds = 0;
};
// The line (with its line end) as runs.jsonl has always held it: these keys
// in this order, numbers as written here, the fields as strings; a run of
// a set then ends with "set", "round" and "rounds".
std::string run_line(const RunLine &run);
// Appends one line, under an exclusive lock, so that runs into one folder at
// the same time never mix their lines.  The line lands whole on a line of
// its own, or not at all: a write cut short (a full disk) is taken back.
bool append_line(const std::string &path, const std::string &line);
// The wall time of the last good run of this build in the run index `index`.
std::optional<double> last_wall(const std::string &index, const std::string &binary,
                                const std::string &label);
// Runs of the suite into one log take turns, so that each run's byte range
// is measured while no other run of the suite writes there: from before its
// program starts until its range is measured after it ended.  The turn is
// an open-file-description lock on one byte of the run index, far past its
// end, chosen by the log's name, on a descriptor that the runner opened and
// keeps open across its program (`fd`): the lock outlives the benchlog
// process that took it and ends with the runner at the latest.  It is not
// the log's own flock, which the program takes itself and would wait for.
// Waits for another run's turn (saying so on standard error once); false
// when the descriptor or the file system cannot hold such a lock (the run
// goes on without one, as runs of other tools into the log do).
bool take_turn(int fd, const std::string &log);
// Ends the turn taken on `fd` for `log`.
void end_turn(int fd, const std::string &log);

// The size of a regular file; nothing for anything else.
std::optional<uint64_t> file_size(const std::string &path);

// The record a program wrote into its log: the log's bytes from `from` on
// (as text starting at that offset) hold records of other runs too when
// runs share the log; ours is the one of our program and build (and of our
// answer line, when the record holds one).  Returns [start, end) in the
// log; the whole text's range when it holds no record the reader knows (a
// program of another layout); nothing when it holds records, none ours.
std::optional<std::pair<uint64_t, uint64_t>> own_record(const std::string &text, uint64_t from,
                                                        const std::string &program,
                                                        const std::string &label,
                                                        const std::string &note);

}  // namespace state

}  // namespace benchlog
