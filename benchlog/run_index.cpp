#include "run_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "logparse.h"

namespace benchlog {

void RunIndex::load_for(const std::string &logPath) {
  const size_t slash = logPath.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : logPath.substr(0, slash);
  if (loaded_[dir]) return;
  loaded_[dir] = true;
  // Only a regular file: reading a FIFO would wait for a writer, a device
  // such as /dev/zero would never end one line.
  const std::string path = dir + "/" + kRunIndexName;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "benchlog: %s: not a regular file; the runs it would note are not read\n",
            path.c_str());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The logs' sizes are taken after the index is read: an entry is written
  // only once its program's record is whole in the log.
  load_text(
      dir, path, text, [&](const std::string &log) { return state::file_size(dir + "/" + log); },
      [](const std::string &file, long line, const std::string &why) {
        fprintf(stderr, "benchlog: %s:%ld: skipped 1 line: %s\n", file.c_str(), line, why.c_str());
      });
}

void RunIndex::load_text(const std::string &dir, const std::string &indexPath,
                         std::string_view text, const LogSize &logSize, const Complaint &complain) {
  std::map<std::string, std::optional<uint64_t>> sizes;
  long number = 0;
  for (size_t p = 0; p < text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    const std::string_view line = text.substr(p, e - p);
    p = e + 1;
    number++;
    if (line.empty()) continue;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) {
      complain(indexPath, number, "not JSON");
      continue;
    }
    if (!j.is_object() || !j.contains("log") || !j["log"].is_string()) {
      complain(indexPath, number, "not a run: no log named");
      continue;
    }
    const std::string log = j["log"].get<std::string>();
    if (log.empty()) continue;  // a run that wrote no log joins no record
    const auto a = j.find("start_offset"), b = j.find("end_offset");
    if (a == j.end() || b == j.end() || !a->is_number_unsigned() || !b->is_number_unsigned()) {
      complain(indexPath, number,
               "its byte range (start_offset, end_offset) is not two whole numbers");
      continue;
    }
    Run run;
    run.start = a->get<uint64_t>();
    run.end = b->get<uint64_t>();
    auto size = sizes.find(log);
    if (size == sizes.end()) size = sizes.emplace(log, logSize(log)).first;
    if (run.start > run.end || (size->second && run.end > *size->second)) {
      complain(indexPath, number,
               "its byte range " + std::to_string(run.start) + " to " + std::to_string(run.end) +
                   " is not within " + log +
                   (size->second ? " (" + std::to_string(*size->second) + " bytes)" : ""));
      continue;
    }
    run.entry = std::move(j);
    byLog_[dir + "/" + log].push_back(std::move(run));
  }
}

const nlohmann::json *RunIndex::find(const std::string &logPath, uint64_t offset) const {
  const size_t slash = logPath.rfind('/');
  const std::string key = slash == std::string::npos ? "./" + logPath : logPath;
  auto it = byLog_.find(key);
  if (it == byLog_.end()) return nullptr;
  for (const Run &run : it->second)
    if (offset >= run.start && offset < run.end) return &run.entry;
  return nullptr;
}

namespace state {

namespace {

using json = nlohmann::ordered_json;

std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string offset_text(uint64_t v) { return std::to_string(v); }

}  // namespace

std::string run_line(const RunLine &run) {
  char wall[64];
  snprintf(wall, sizeof wall, "%.2f", run.wallSeconds);
  std::string line = "{";
  auto add = [&](const char *key, const std::string &value, bool quoted) {
    if (line.size() > 1) line += ",";
    line += dump(json(key)) + ":" + (quoted ? dump(json(value)) : value);
  };
  add("log", run.log, true);
  add("program", run.program, true);
  add("binary", run.binary, true);
  add("label", run.label, true);
  add("compiler", run.compiler, true);
  add("flags", run.flags, true);
  add("start_offset", offset_text(run.startOffset), false);
  add("end_offset", offset_text(run.endOffset), false);
  add("status", std::to_string(run.status), false);
  add("wall_s", wall, false);
  add("started", run.started, true);
  add("fields", dump(run.fields), false);
  if (!run.set.empty()) {
    add("set", run.set, true);
    add("round", std::to_string(run.round), false);
    add("rounds", std::to_string(run.rounds), false);
  }
  line += "}\n";
  return line;
}

bool append_line(const std::string &path, const std::string &line) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = flock(fd, LOCK_EX) == 0;
  // The size before, under the lock: a line cut short (a full disk) is
  // taken back to it.  A file whose last line was cut before (by another
  // writer) gets a line end first, so that this line is a line of its own.
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const off_t before = regular ? st.st_size : 0;
  std::string text;
  char last = '\n';
  if (before > 0 && pread(fd, &last, 1, before - 1) == 1 && last != '\n') text = "\n";
  text += line;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (!ok && regular && done > 0) (void)ftruncate(fd, before);
  return close(fd) == 0 && ok;
}

namespace {

// The byte a log's turn locks: past 2^62, where no run index reaches, one
// of 2^32 chosen by the log's name (FNV-1a).  Two names that share a byte
// only take turns between them too.
struct flock turn_byte(const std::string &log, short type) {
  uint32_t h = 2166136261u;
  for (const unsigned char c : log) h = (h ^ c) * 16777619u;
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = (off_t{1} << 62) + static_cast<off_t>(h);
  fl.l_len = 1;
  return fl;
}

}  // namespace

bool take_turn(int fd, const std::string &log) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct flock fl = turn_byte(log, F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  if (errno != EAGAIN && errno != EACCES) return false;
  fprintf(stderr, "waiting for another run to finish with %s\n", log.c_str());
  for (;;) {
    fl = turn_byte(log, F_WRLCK);
    if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void end_turn(int fd, const std::string &log) {
  struct flock fl = turn_byte(log, F_UNLCK);
  if (fd >= 0) (void)fcntl(fd, F_OFD_SETLK, &fl);
}

std::optional<uint64_t> file_size(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<double> last_wall(const std::string &index, const std::string &binary,
                                const std::string &label) {
  std::optional<double> wall;
  // Only a file: a device (runs.jsonl linked to /dev/zero) would never end.
  if (!file_size(index)) return wall;
  std::ifstream in(index);
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const auto b = j.find("binary"), l = j.find("label"), s = j.find("status"),
               w = j.find("wall_s");
    if (b == j.end() || l == j.end() || s == j.end() || w == j.end()) continue;
    if (!b->is_string() || !l->is_string() || !s->is_number() || !w->is_number()) continue;
    if (*b == binary && *l == label && *s == 0 && w->get<double>() >= 0) wall = w->get<double>();
  }
  return wall;
}

std::optional<std::pair<uint64_t, uint64_t>> own_record(const std::string &text, uint64_t from,
                                                        const std::string &program,
                                                        const std::string &label,
                                                        const std::string &note) {
  std::vector<Record> records;
  parse_text(
      text, "log", [&](Record &&r) { records.push_back(std::move(r)); },
      [](const std::string &, long, long, const std::string &) {});
  if (records.empty()) return std::make_pair(from, from + text.size());
  const Record *best = nullptr;
  for (const Record &r : records) {
    if (program_name(r.program) != program || r.build != label) continue;
    if (r.hasNote && r.note != note) continue;
    // A record with our answer line is ours for certain; one without (the
    // programs that ask for none, or a run cut before its end) is ours
    // when no better one follows.
    if (!best || (r.hasNote && !best->hasNote)) best = &r;
    if (r.hasNote) break;
  }
  if (!best) return std::nullopt;
  return std::make_pair(from + best->startOffset, from + best->endOffset);
}

}  // namespace state

}  // namespace benchlog
