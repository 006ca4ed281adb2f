/*
 * Helpers for tests that run whole programs and check what they print. run_binary starts a program
 * in a folder with its streams redirected to files, and shared_run keeps such a run on disk for
 * later calls with the same request, seed and binary. The text goes to lines_match, which splits
 * it and has the matcher compare each line with a printf format by parsing the conversions and
 * backtracking over field lengths. Temporary folders are listed in one shared object whose
 * destructor removes them, so tests need no clean-up of their own.
 */
#include "benchtest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace benchtest {
namespace {

// One printf conversion taken apart. A prec of -1 means that none was given, which number_ok turns
// into 6 for f and e; a dot without digits gives 0.
struct Conv {
  bool left = false, zero = false, sign = false, space = false, alt = false;
  int width = 0;
  int prec = -1;
  char kind = 0;
  size_t len = 0;  // length of the conversion in the format
};

// Reads flags, width, precision and length letters in printf's order, starting at the percent sign
// at position at. For %08.3f it sets zero, width 8, prec 3, kind f and len 6. A width or precision
// given as * is refused, since its value is not in the format.
bool parse_conv(std::string_view fmt, size_t at, Conv &c) {
  size_t i = at + 1;
  // The 0 flag has to be taken here, before the width, or %08d would lose its zero padding and
  // read as a plain width of 8.
  for (; i < fmt.size(); i++) {
    char f = fmt[i];
    if (f == '-')
      c.left = true;
    else if (f == '0')
      c.zero = true;
    else if (f == '+')
      c.sign = true;
    else if (f == ' ')
      c.space = true;
    else if (f == '#')
      c.alt = true;
    else
      break;
  }
  while (i < fmt.size() && isdigit(static_cast<unsigned char>(fmt[i])))
    c.width = c.width * 10 + (fmt[i++] - '0');
  if (i < fmt.size() && fmt[i] == '.') {
    c.prec = 0;
    i++;
    while (i < fmt.size() && isdigit(static_cast<unsigned char>(fmt[i])))
      c.prec = c.prec * 10 + (fmt[i++] - '0');
  }
  while (i < fmt.size() && strchr("hlLzjt", fmt[i])) i++;
  if (i >= fmt.size()) return false;
  c.kind = fmt[i];
  c.len = i + 1 - at;
  return strchr("diuxXfFeEgGsc%", c.kind) != nullptr;
}

// Empty text is refused, so callers can pass the part on either side of a dot or after a sign
// without checking that it holds something.
bool all_digits(std::string_view s, bool hex = false) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!(hex ? isxdigit(static_cast<unsigned char>(ch)) : isdigit(static_cast<unsigned char>(ch))))
      return false;
  return true;
}

// Either case is accepted whatever the case of the conversion letter; there are no digits to
// count, so callers test this first.
bool special_value(std::string_view s) {
  return s == "nan" || s == "inf" || s == "NAN" || s == "INF";
}

// The number itself, without padding and sign.
bool number_ok(std::string_view s, const Conv &c) {
  switch (c.kind) {
    case 'd':
    case 'i':
    case 'u':
      return all_digits(s);
    case 'x':
    case 'X':
      return all_digits(s, true);
    case 'f':
    case 'F': {
      if (special_value(s)) return true;
      // The digits after the dot must number exactly the precision: 1.250 fits %.3f because 5 - 1
      // - 1 = 3, and 1.25 does not.
      int p = c.prec < 0 ? 6 : c.prec;
      size_t dot = s.find('.');
      // With precision 0 printf leaves the dot out, unless the # flag keeps it as the last
      // character.
      if (p == 0)
        return dot == std::string_view::npos
                   ? all_digits(s)
                   : c.alt && all_digits(s.substr(0, dot)) && dot + 1 == s.size();
      return dot != std::string_view::npos && all_digits(s.substr(0, dot)) &&
             s.size() - dot - 1 == static_cast<size_t>(p) && all_digits(s.substr(dot + 1));
    }
    case 'e':
    case 'E': {
      if (special_value(s)) return true;
      size_t e = s.find_first_of("eE");
      // Leaves at least two characters after the e, so ex[0] below exists.
      if (e == std::string_view::npos || e + 2 >= s.size()) return false;
      std::string_view mant = s.substr(0, e), ex = s.substr(e + 1);
      if (ex[0] != '+' && ex[0] != '-') return false;
      // printf writes an exponent with a sign and at least two digits, so e+3 is refused and e+03
      // passes.
      if (ex.size() < 3 || !all_digits(ex.substr(1))) return false;
      int p = c.prec < 0 ? 6 : c.prec;
      if (p == 0) return mant.size() == 1 && all_digits(mant);
      // One digit, the dot and p decimals make p + 2 characters: for %.3e the mantissa 1.500 has
      // 5.
      return mant.size() == static_cast<size_t>(p) + 2 && all_digits(mant.substr(0, 1)) &&
             mant[1] == '.' && all_digits(mant.substr(2));
    }
    // %g drops trailing zeros and chooses between plain and exponent notation by value, so both
    // shapes pass and the number of digits is not held against the precision.
    case 'g':
    case 'G': {
      if (special_value(s)) return true;
      size_t e = s.find_first_of("eE");
      std::string_view mant = s.substr(0, e);
      if (e != std::string_view::npos) {
        std::string_view ex = s.substr(e + 1);
        if (ex.size() < 3 || (ex[0] != '+' && ex[0] != '-') || !all_digits(ex.substr(1)))
          return false;
      }
      size_t dot = mant.find('.');
      if (dot == std::string_view::npos) return all_digits(mant);
      return all_digits(mant.substr(0, dot)) && all_digits(mant.substr(dot + 1));
    }
  }
  return false;
}

// Decides whether f could be the output of conversion c. Padding comes off first, then the sign,
// and number_ok judges what remains; the width is always compared with the whole field, f, not
// with the stripped body.
bool field_ok(std::string_view f, const Conv &c) {
  if (c.kind == 'c') return f.size() == 1;
  // A string may run over its width but never under it, and its characters are not looked at.
  if (c.kind == 's') return static_cast<int>(f.size()) >= c.width;
  // Padding: leading blanks (right-justified) or trailing blanks (left).
  std::string_view body = f;
  if (c.left) {
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    // printf pads only up to the width, so a field that has padding must be exactly that long: for
    // %-5d, 42 followed by three blanks passes and by four fails.
    if (body.size() != f.size() && static_cast<int>(f.size()) != c.width) return false;
  } else if (!c.zero) {
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    if (body.size() != f.size() && static_cast<int>(f.size()) != c.width) return false;
  }
  // A field of blanks alone has no number in it; returning here also keeps body[0] below valid.
  if (body.empty()) return false;
  if (body.size() != f.size() && (body[0] == ' ')) return false;
  if (body[0] == '-' || (c.sign && body[0] == '+') || (c.space && body[0] == ' '))
    body.remove_prefix(1);
  // A field longer than its width got no padding, so a leading zero must belong to the number
  // itself: for %04.1f, 012.5 is refused, while 0.125 passes for %04.3f.
  if (c.zero && !c.left) {
    // Zero padding sits between the sign and the digits.
    if (static_cast<int>(f.size()) > c.width && body.size() > 1 && body[0] == '0' && body[1] != '.')
      return false;
  }
  if (c.kind == 'd' || c.kind == 'i') {
    // An integer of several digits may start with 0 only where padding filled the width exactly:
    // 007 fits %03d but not %d.
    if (body.size() > 1 && body[0] == '0' && !(c.zero && static_cast<int>(f.size()) == c.width))
      return false;
  }
  if (static_cast<int>(f.size()) < c.width) return false;
  return number_ok(body, c);
}

// Matches the text from ti against the format from fi, both to their ends. Literal characters must
// be equal; at a conversion it tries field lengths from the shortest up and recurses for the rest.
bool match_from(std::string_view text, size_t ti, std::string_view fmt, size_t fi) {
  while (fi < fmt.size()) {
    if (fmt[fi] != '%') {
      if (ti >= text.size() || text[ti] != fmt[fi]) return false;
      ti++;
      fi++;
      continue;
    }
    Conv c;
    if (!parse_conv(fmt, fi, c)) return false;
    if (c.kind == '%') {
      if (ti >= text.size() || text[ti] != '%') return false;
      ti++;
      fi += c.len;
      continue;
    }
    // Going on after a failed length is what lets adjacent fields share text: for %d%d and 123 the
    // first field takes 1, the second tries 2, leaves the 3 over, and then takes 23. The bound
    // includes the end of the text, and n starts at 0 because %s may be empty.
    for (size_t n = 0; ti + n <= text.size(); n++) {
      if (c.kind == 'c' && n > 1) break;
      if (field_ok(text.substr(ti, n), c) && match_from(text, ti + n, fmt, fi + c.len)) return true;
    }
    return false;
  }
  return ti == text.size();
}

// The folders made by make_temp_dir, removed when the test process ends.
// A child that exits (a death test) leaves them to its parent.
struct TempDirs {
  std::vector<std::string> paths;
  pid_t owner = getpid();
  ~TempDirs() {
    if (getpid() != owner) return;
    std::error_code ignored;
    for (const auto &p : paths) std::filesystem::remove_all(p, ignored);
  }
};
// Built at the first folder made, which is also when owner is recorded, and destroyed at normal
// exit.
TempDirs &temp_dirs() {
  static TempDirs dirs;
  return dirs;
}

// Writes a newline as backslash and n, so that a quoted line stays on one line of the failure
// message.
std::string show(std::string_view s) {
  std::string r;
  for (char ch : s) {
    if (ch == '\n')
      r += "\\n";
    else
      r += ch;
  }
  return r;
}

}  // namespace

bool format_matches(std::string_view text, std::string_view fmt) {
  return match_from(text, 0, fmt, 0);
}

// Each piece keeps its newline, so a last line without one can be told apart, as lines_match does.
// Empty text gives no lines, not one empty line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The first vsnprintf only measures and uses up ap, so the second needs the copy taken before it.
// A format error, where n is negative, gives an empty string.
std::string fmt(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

::testing::AssertionResult lines_match(std::string_view text,
                                       const std::vector<std::string> &fmts) {
  // The formats are written without newlines, yet each line of the text must end in one. Too few
  // and too many lines both fail, with the first line concerned in the message.
  std::vector<std::string> lines = split_lines(text);
  for (size_t i = 0; i < fmts.size(); i++) {
    if (i >= lines.size())
      return ::testing::AssertionFailure()
             << "text ends at line " << i + 1 << ", expected \"" << show(fmts[i]) << "\"";
    std::string_view line = lines[i];
    if (line.empty() || line.back() != '\n')
      return ::testing::AssertionFailure()
             << "line " << i + 1 << " has no newline: \"" << show(line) << "\"";
    line.remove_suffix(1);
    if (!format_matches(line, fmts[i]))
      return ::testing::AssertionFailure() << "line " << i + 1 << " \"" << show(line)
                                           << "\" does not match \"" << show(fmts[i]) << "\"";
  }
  if (lines.size() > fmts.size())
    return ::testing::AssertionFailure()
           << "extra line " << fmts.size() + 1 << ": \"" << show(lines[fmts.size()]) << "\"";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult work_scales(const std::function<double(int)> &timed, int tries,
                                       int rounds) {
  double once = 0, four = 0;
  for (int round = 0; round < rounds; round++) {
    once = four = 1e30;
    for (int t = 0; t < tries; t++) {
      once = std::min(once, timed(1));
      four = std::min(four, timed(4));
    }
    // Twice is the line between no growth and the full factor of 4: fastest times of 1.0 and 3.9 s
    // pass, 1.0 and 1.9 s lead to another round. One good round is enough, and a failure reports
    // the last round's times.
    if (four > 2 * once) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "four times the work took " << four << " s against "
                                       << once << " s (no more than twice as long)";
}

double seconds_of(const std::function<void()> &f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// mkdtemp replaces the X's in place, hence the writable buffer with its own terminator. On failure
// the test is marked failed and /tmp is returned without being listed, so the clean-up never
// removes /tmp itself.
std::string make_temp_dir() {
  std::string tmpl = std::string(BENCH_TEST_TMP_DIR) + "/benchtest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return "/tmp";
  }
  temp_dirs().paths.push_back(buf.data());
  return buf.data();
}

// A file that cannot be opened reads as empty text; shared_run relies on this when no request has
// been kept yet.
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string &path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A name with a slash is taken as a path already, so what test_program returns can be passed to
// run_binary unchanged.
std::string bin_path(const std::string &binary) {
  if (binary.find('/') != std::string::npos) return binary;
  return std::string(BENCH_BIN_DIR) + "/" + binary;
}

std::string test_program(const std::string &name) {
  return std::string(BENCH_TEST_BIN_DIR) + "/" + name;
}

bool binary_exists(const std::string &binary) {
  return access(bin_path(binary).c_str(), X_OK) == 0;
}

// The list is read once per process. Rows with fewer than three fields are dropped, and a row is a
// reference build only if its fourth field says so.
const std::vector<BuildEntry> &target_builds() {
  static const std::vector<BuildEntry> builds = [] {
    std::vector<BuildEntry> list;
    std::istringstream text(read_file(bin_path("programs.txt")));
    for (std::string line; std::getline(text, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      if (f.size() < 3) continue;
      list.push_back({f[0], f[1], f[2], f.size() > 3 && f[3] == "reference"});
    }
    return list;
  }();
  return builds;
}

void PrintTo(const BuildEntry &b, std::ostream *os) { *os << b.binary; }
std::ostream &operator<<(std::ostream &os, const BuildRow &b) { return os << b.binary; }

// GoogleTest allows only letters, digits and underscores in the name of a parameterized test, so
// hyphens are replaced.
std::string test_name(const std::string &binary) {
  std::string name = binary;
  for (char &c : name)
    if (c == '-') c = '_';
  return name;
}

bool target_has(const std::string &binary) {
  for (const BuildEntry &b : target_builds())
    if (b.binary == binary) return true;
  return false;
}

std::string RunResult::file(const std::string &name) const { return read_file(dir + "/" + name); }

// Runs the program to its end and returns its status, output and folder. The streams live in a
// second folder, so r.dir holds only what was there before and what the program leaves.
RunResult run_binary(const RunRequest &req) {
  RunResult r;
  r.dir = req.dir.empty() ? make_temp_dir() : req.dir;
  std::string io = make_temp_dir();
  write_file(io + "/stdin", req.input);

  // The emulator's words, if there are any, come before the program's path, so cargv[0] is then
  // the emulator. cargv points into these strings, so argv must not change once it is filled.
  std::vector<std::string> argv;
  std::istringstream emu(BENCH_EMULATOR);
  for (std::string word; emu >> word;) argv.push_back(word);
  argv.push_back(bin_path(req.binary));
  for (const auto &a : req.args) argv.push_back(a);
  std::vector<char *> cargv;
  for (auto &a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // The inherited environment but the names req.env sets.
  std::vector<std::string> env;
  for (char **e = environ; *e != nullptr; e++) {
    // Names are compared with their equals sign, so setting OMP_PLACES= does not also drop a
    // variable whose name merely begins that way.
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto &set : req.env)
      replaced =
          replaced || entry.substr(0, entry.find('=') + 1) == set.substr(0, set.find('=') + 1);
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto &set : req.env) env.push_back(set);
  std::vector<char *> cenv;
  for (auto &e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((io + "/stdin").c_str(), O_RDONLY);
    int out = open((io + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and destructors copied from the test process. Status 126 means
    // the set-up failed here, 127 below that the program could not be started.
    if (in < 0 || out < 0 || err < 0 || chdir(r.dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set in the child only, so the test process keeps its own limit; the limit survives exec and
    // so also covers an emulator.
    if (req.vmemKiB > 0) {
      struct rlimit lim;
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(req.vmemKiB) * 1024;
      setrlimit(RLIMIT_AS, &lim);
    }
    execvpe(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A program ended by a signal gets 128 plus its number, as in a shell: signal 11 gives 139.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(io + "/stdout");
  r.err = read_file(io + "/stderr");
  return r;
}

std::string seeded_dir(const std::string &file, std::string_view bytes) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/" + file, bytes);
  return dir;
}

// Returns the kept run if its stored request equals this one, else makes and keeps a new one.
// Tests with equal requests get the same folder, so they should only read from it.
RunResult shared_run(const RunRequest &run, const std::string &seedFile, std::string_view seed) {
  namespace fs = std::filesystem;
  if (!run.dir.empty()) {
    ADD_FAILURE() << "a shared run makes its own folder";
    return RunResult{};
  }
  // What the kept run was made of: the request, the seed and the binary as
  // it is now (a rebuilt binary has another time stamp or size).
  std::ostringstream key;
  // The length before each argument, variable and text keeps the key unambiguous even when one of
  // them contains a newline.
  key << run.binary << '\n' << run.vmemKiB << '\n';
  for (const auto &a : run.args) key << a.size() << ':' << a << '\n';
  for (const auto &e : run.env) key << e.size() << ':' << e << '\n';
  key << run.input.size() << ':' << run.input << '\n'
      << seedFile << '\n'
      << seed.size() << ':' << seed << '\n';
  // One folder per request; the binary's stamp decides whether what it
  // holds is still the run of this binary.
  const std::string kept = std::string(BENCH_TEST_RUNS_DIR) + "/" +
                           fs::path(run.binary).filename().string() + "." +
                           std::to_string(std::hash<std::string>{}(key.str()));
  struct stat st;
  // Added after the folder's name was hashed, so a rebuilt binary replaces the old run in the same
  // folder instead of leaving it beside a new one.
  if (stat(bin_path(run.binary).c_str(), &st) == 0)
    key << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << '\n';
  const std::string what = key.str();
  std::error_code ec;
  fs::create_directories(kept, ec);
  // One maker at a time; the others wait here, then read what it kept.
  const int lock = open((kept + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    ADD_FAILURE() << "cannot lock " << kept;
    if (lock >= 0) close(lock);
    return RunResult{};
  }
  RunResult r;
  // The whole key is compared, not just its hash, so two requests that share a folder name cannot
  // get each other's results.
  if (read_file(kept + "/request") != what) {
    // Old files go first, so they cannot mix with the new run's, and the old request goes too, so
    // it cannot vouch for a half-replaced folder.
    fs::remove_all(kept + "/files", ec);
    fs::remove(kept + "/request", ec);
    RunRequest fresh = run;
    if (!seedFile.empty()) fresh.dir = seeded_dir(seedFile, seed);
    RunResult made = run_binary(fresh);
    // The run's own folder is temporary and disappears with this process, so its files are copied
    // to where later processes find them.
    fs::copy(made.dir, kept + "/files", fs::copy_options::recursive, ec);
    if (ec) ADD_FAILURE() << "cannot keep the run's files in " << kept << ": " << ec.message();
    write_file(kept + "/stdout", made.out);
    write_file(kept + "/stderr", made.err);
    write_file(kept + "/status", std::to_string(made.status));
    // Written last: a run cut short (the test killed) is made again.
    if (!ec) write_file(kept + "/request", what);
  }
  // Read back from disk even by the process that just made the run, so maker and waiters take the
  // same path.
  r.status = std::atoi(read_file(kept + "/status").c_str());
  r.out = read_file(kept + "/stdout");
  r.err = read_file(kept + "/stderr");
  r.dir = kept + "/files";
  // Closing gives up the lock, so it comes after the last read; another process might otherwise
  // replace the files meanwhile.
  close(lock);
  return r;
}

// Compares text with the 25-character shape of a ctime line, newline included. A, a and 9 stand
// for an upper-case letter, a lower-case letter and a digit, _ for a digit or blank, as a day
// below 10 is padded; other characters stand for themselves. Only the kind of character is
// checked, not whether the date exists.
bool is_timeday(std::string_view text) {
  const std::string_view shape = "Aaa Aaa _9 99:99:99 9999\n";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); i++) {
    // The character functions take values of unsigned char; a negative char would be undefined
    // behaviour.
    const unsigned char c = text[i];
    const bool ok = shape[i] == 'A'   ? isupper(c)
                    : shape[i] == 'a' ? islower(c)
                    : shape[i] == '9' ? isdigit(c)
                    : shape[i] == '_' ? c == ' ' || isdigit(c)
                                      : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

}  // namespace benchtest
