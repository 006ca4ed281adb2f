// What benchlog adds to a parsed record: the machine it ran on, whether it
// ran under emulation, the run index entry the suite runner wrote for it,
// and the verdicts (as printed, and re-derived from the figures).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "logparse.h"
#include "run_index.h"

namespace benchlog {

struct Machine {
  std::string key;   // stable: same machine, same key
  std::string name;  // for people
};

// From the record's /proc text and, when the suite runner wrote one, the
// board model of its note.
Machine machine_of(const std::string &cpuinfo, const std::string &model);

// An ARM build whose /proc text describes an x86 processor ran under an
// emulator (qemu-user shows the host's /proc files).
bool is_emulated(const Record &r, const nlohmann::json *run);
// The same, when whether the /proc text describes an x86 processor is known.
bool is_emulated(const Record &r, const nlohmann::json *run, bool x86);

// The machine of the last /proc text asked for, kept for the next record:
// records of one machine come one after another, so each text is read once.
class MachineCache {
 public:
  const Machine &of(const std::string &cpuinfo, const std::string &model, bool *x86);

 private:
  bool filled_ = false;
  std::string cpuinfo_, model_;
  Machine machine_;
  bool x86_ = false;
};

// The record with everything derived.
struct Entry {
  Record rec;
  Machine machine;
  bool emulated = false;
  std::map<std::string, std::string> fields;
  nlohmann::json run;  // null when no index entry
  Verdict printed = Verdict::ok;
  Verdict derived = Verdict::ok;
  std::vector<std::string> problems;  // why the derived verdict is not OK
  // Why errors the program printed can be neither confirmed nor refuted by
  // what its log holds (the record is then unverified); empty otherwise.
  std::string unverified;
};

// The verdict of `check`: pass (derived OK, printed OK), unverified
// (derived OK, printed errors the log cannot confirm or refute), fail
// (anything else).
enum class Check { pass, unverified, fail };
Check check_of(const Entry &e);
// "pass", "unverified", "fail".
const char *check_name(Check c);
bool passes(const Entry &e);  // check_of(e) == Check::pass

Entry derive(Record &&r, const RunIndex &index, MachineCache &machines);
// A copy of the record without its /proc text (cpuinfo, version), for a
// command that keeps records until the end.
Entry without_proc(const Entry &e);
// With a cache of its own (for one record).
Entry derive(Record &&r, const RunIndex &index);

// Removes what identifies a person's machine: cpuinfo's Serial line and the
// "(user@host)" of /proc/version.
std::string share_safe_cpuinfo(const std::string &cpuinfo);
std::string share_safe_version(const std::string &version);

}  // namespace benchlog
