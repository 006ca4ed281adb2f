// benchlog's commands as a user runs them: the binary on the test logs,
// its standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kData = BENCHLOG_TESTDATA;

struct Result {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder of the test's own, removed at the end.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/benchlog-commands-XXXXXX";
    dir_ = mkdtemp(name) ? name : "";
  }
  ~Scratch() {
    if (!dir_.empty()) [[maybe_unused]]
      int rc = system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string &dir() const { return dir_; }
  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::string dir_;
};

// Runs `benchlog ARGS` through the shell (ARGS may hold redirections and
// environment assignments go in `env`).
Result benchlog(const std::string &args, const std::string &env = "") {
  Scratch s;
  const std::string errFile = s.dir() + "/stderr";
  const std::string cmd = env + (env.empty() ? "" : " ") + std::string(BENCH_EMULATOR) + " " +
                          BENCHLOG_BIN + " " + args + " 2>" + errFile;
  Result r;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read(errFile);
  return r;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- benchlog json --lines ----

TEST(JsonLines, SameRecordsAndFiguresAsTheDocumentOneLineEach) {
  for (const char *shareSafe : {"", "--share-safe "}) {
    const std::string paths = kData + "/native " + kData + "/armv7a/Brasmoor.txt";
    const Result doc = benchlog(std::string("json ") + shareSafe + paths);
    const Result lines = benchlog(std::string("json --lines ") + shareSafe + paths);
    ASSERT_EQ(doc.status, 0) << doc.err;
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, doc.err);
    const auto j = nlohmann::ordered_json::parse(doc.out);
    ASSERT_FALSE(lines.out.empty());
    EXPECT_EQ(lines.out.back(), '\n');
    const std::vector<std::string> l = lines_of(lines.out);
    ASSERT_EQ(l.size(), j["records"].size() + 1);
    EXPECT_EQ(l[0], std::string("{\"schema_version\": 1, \"share_safe\": ") +
                        (*shareSafe ? "true" : "false") + "}");
    size_t figure = 0;
    for (size_t i = 1; i < l.size(); i++) {
      const auto line = nlohmann::ordered_json::parse(l[i]);
      ASSERT_EQ(line.size(), 2u) << l[i];
      EXPECT_EQ(line.begin().key(), "record");
      EXPECT_EQ(line["record"], j["records"][i - 1]);
      for (const auto &f : line["figures"]) {
        ASSERT_LT(figure, j["figures"].size());
        EXPECT_EQ(f, j["figures"][figure]) << figure;
        EXPECT_EQ(f["record"], line["record"]["record"]);
        EXPECT_EQ(f["file"], line["record"]["file"]);
        figure++;
      }
    }
    EXPECT_EQ(figure, j["figures"].size());
    EXPECT_GT(figure, 100u);
  }
}

}  // namespace

// ---- --share-safe ----

TEST(ShareSafe, LogsNamedWithinTheFoldersGivenAndNoHost) {
  // A run folder whose note and index name the host.
  Scratch s;
  const std::string suite = std::string(BENCHLOG_TESTDATA) + "/../../tools/testdata/report/suite";
  std::string log = read(suite + "/Brasmoor.txt");
  for (size_t p; (p = log.find(" tz=UTC")) != std::string::npos;) log.replace(p, 7, " host=Q");
  std::string index = read(suite + "/runs.jsonl");
  for (size_t p; (p = index.find("\"fields\": {")) != std::string::npos;)
    index.replace(p, 11, "\"fields\":{\"host\": \"Q\", ");
  ASSERT_EQ(mkdir((s.dir() + "/results").c_str(), 0755), 0);
  s.write("results/Brasmoor.txt", log);
  s.write("results/runs.jsonl", index);

  const Result plain = benchlog("json " + s.dir() + "/results/");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"file\":\"" + s.dir() + "/results/Brasmoor.txt\""), std::string::npos);
  EXPECT_NE(plain.out.find("host=Q"), std::string::npos);
  EXPECT_NE(plain.out.find("\"host\":\"Q\""), std::string::npos);

  struct Case {
    std::string args, file;
  };
  const std::vector<Case> cases = {
      {s.dir() + "/results/", "results/Brasmoor.txt"},
      {s.dir() + "/results/Brasmoor.txt", "Brasmoor.txt"},
      {"results", "results/Brasmoor.txt"},
      {"results/.", "results/Brasmoor.txt"},
      {".", "results/Brasmoor.txt"},
  };
  for (const Case &c : cases) {
    for (const char *form : {"json", "json --lines"}) {
      SCOPED_TRACE(std::string(form) + " " + c.args);
      const Result r = benchlog(std::string(form) + " --share-safe " + c.args,
                                "cd '" +
                                    (c.args[0] == '/' ? "/"
                                     : c.args == "."  ? s.dir() + "/results"
                                                      : s.dir()) +
                                    "' &&");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.find(s.dir()), std::string::npos);
      EXPECT_EQ(r.out.find("host=Q"), std::string::npos);
      EXPECT_EQ(r.out.find("\"host\""), std::string::npos);
      EXPECT_NE(r.out.find("\"file\":\"" + c.file + "\""), std::string::npos)
          << r.out.substr(0, 300);
      // The rest of the note and of the index entry stays.
      EXPECT_NE(r.out.find("cache_l3=32768K"), std::string::npos);
      EXPECT_NE(r.out.find("\"compiler\":"), std::string::npos);
    }
  }
  const Result csv = benchlog("csv --share-safe " + s.dir() + "/results");
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.find(s.dir()), std::string::npos);
  EXPECT_NE(csv.out.find("\nresults/Brasmoor.txt,1,brasmoor,"), std::string::npos);
}
