/*
 * Checks how a transfile is parsed into a byte translation map, how its path is searched for, and
 * how loading reports to the user. Parsing cases compare the result with an identity map carrying
 * a few listed changes. Search cases run against an in-memory probe that answers from preset
 * fields and records what it was asked. The load tests join the two: the search still sees only
 * the probe, while the file it settles on is opened in a real temporary directory.
 */
#include "transform/transfile.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "base/failure.h"
#include "base/collected_messages.h"

namespace glifon {
namespace {

// The identity is filled in first and the changes are laid over it, so a later pair for the same
// byte wins. Bytes are passed as int in 0..255: 0xC1 is written as a number because the char
// '\xC1' is negative where char is signed and would index outside the map.
TranslationMap identityWith(const std::vector<std::pair<int, int>>& changes) {
  TranslationMap map;
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  for (const auto& [from, to] : changes) map[from] = static_cast<unsigned char>(to);
  return map;
}

struct FormatCase {
  const char* what;
  std::string bytes;
  bool accepted;
  std::vector<std::pair<int, int>> changes;  // every entry that differs from the identity
};

TEST(Transfile, FormatAndMap) {
  const std::string symbols255(255, 'a');
  const FormatCase cases[] = {
      {"plain", "abc\nxyz\n", true, {{'a', 'x'}, {'b', 'y'}, {'c', 'z'}}},
      {"first occurrence wins", "aab\nxyz\n", true, {{'a', 'x'}, {'b', 'z'}}},
      {"CR LF on both lines", "ab\r\nxy\r\n", true, {{'a', 'x'}, {'b', 'y'}}},
      {"CR only on line 2", "abc\nxy\r\n", true, {{'a', 'x'}, {'b', 'y'}, {'c', '\r'}}},
      {"upper half", "\xC1\xC2\n\xE1\xE2\n", true, {{0xC1, 0xE1}, {0xC2, 0xE2}}},
      {"255 symbols and LF", symbols255 + "\nb" + std::string(254, 'c') + "\n", true,
       {{'a', 'b'}}},
      {"256 symbols and LF", std::string(256, 'a') + "\n" + std::string(257, 'b'), false, {}},
      {"a first line cut at the buffer", std::string(400, 'a') + "\n", false, {}},
      {"empty file", "", false, {}},
      {"one line", "abc\n", false, {}},
      {"one line without LF", "abc", false, {}},
      {"two empty lines", "\n\n", true, {}},
      {"line 2 ends at the end of the file", "ab\nxyz", true,
       {{'a', 'x'}, {'b', 'y'}, {'\n', 'z'}}},
      {"line 2 short at the end of the file", "ab\nxy", false, {}},
      {"different lengths", "ab\nxyzw\n", false, {}},
      {"the rest is ignored", "ab\nxy\nwhatever\n\x01", true, {{'a', 'x'}, {'b', 'y'}}},
      {"line 1 starts with a zero byte", std::string("\0\nx\n", 4), false, {}},
      {"zero byte shortens line 1", std::string("a\0b\nx\n", 6), false, {}},
      {"zero bytes in both lines", std::string("a\0b\nx\0y\n", 8), true, {{'a', 'x'}}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TranslationMap> map = parseTransfile(c.bytes);
    // A mismatch here ends the whole test, so the later cases do not run; the trace names the case
    // that failed.
    ASSERT_EQ(map.has_value(), c.accepted);
    if (map) {
      EXPECT_EQ(*map, identityWith(c.changes));
    }
  }
}

TEST(Transfile, TranslateByteTakesEveryValue) {
  // 0x00 and 0xFF are the two ends of the byte range, where a signed index would go wrong; 'q' is
  // unlisted and must come back unchanged.
  const TranslationMap map = identityWith({{0x00, 0xFF}, {0xFF, 0x0A}});
  EXPECT_EQ(translateByte(map, 0x00), 0xFF);
  EXPECT_EQ(translateByte(map, 0xFF), 0x0A);
  EXPECT_EQ(translateByte(map, 'q'), 'q');
}

class FakeProbe : public PathProbe {
 public:
  std::set<std::string> files;
  std::string cwd;
  std::map<std::string, std::string> env;
  std::string program;
  // Mutable because exists() is const. Hits and misses are both recorded, in the order asked.
  mutable std::vector<std::string> probed;

  bool exists(const std::string& path) const override {
    probed.push_back(path);
    // The match is on the exact spelling, so a doubled or different separator counts as a missing
    // file.
    return files.count(path) != 0;
  }
  std::string currentDirectory() const override { return cwd; }
  const char* environment(const char* name) const override {
    const auto it = env.find(name);
    // Null means the variable is not set, which differs from set but empty. The pointer belongs to
    // the string in env and lasts only while that entry is left alone.
    return it == env.end() ? nullptr : it->second.c_str();
  }
  std::string programPath(const char* argv0) const override {
    return program.empty() ? std::string(argv0) : program;
  }
};

// A directory and a name as the search joins them: with this platform's separator, unless
// the directory already ends in it.
std::string join(const std::string& dir, const std::string& name) {
  // Calls back(), so dir must not be empty. With '/' as the separator, "/" and "tbl" give "/tbl",
  // not "//tbl".
  return dir.back() == kPathSeparator ? dir + name : dir + kPathSeparator + name;
}

struct SearchCase {
  const char* what;
  std::string name;
  std::set<std::string> files;
  std::string cwd;
  const char* glifonPath;  // null: not set
  std::string program;
  std::string expected;
  // True when the search found nothing and fell back to the program's directory. The fallback path
  // is expected even though files does not hold it.
  bool besideProgram;
};

TEST(Transfile, Search) {
  // Joined, these lengths give paths of 8000 characters and more, so a path cut to a fixed buffer
  // would not match.
  const std::string longDir(5000, 'd');
  const std::string longName(3000, 'n');
  const SearchCase cases[] = {
      {"slash: no search", "sub/tbl", {"/home/u/tbl"}, "/home/u", nullptr, "/bin/glifon",
       "sub/tbl", false},
      {"backslash: no search", "sub\\tbl", {}, "/home/u", nullptr, "/bin/glifon", "sub\\tbl",
       false},
      {"current directory", "tbl", {join("/home/u", "tbl")}, "/home/u", nullptr, "/bin/glifon",
       join("/home/u", "tbl"), false},
      {"current directory is the root", "tbl", {join("/", "tbl")}, "/", nullptr, "/bin/glifon",
       join("/", "tbl"), false},
      {"current directory before the list", "tbl", {join("/home/u", "tbl"), join("/p", "tbl")},
       "/home/u", "/p", "/bin/glifon", join("/home/u", "tbl"), false},
      {"a name starting with a dot", ".tbl", {".tbl"}, "/home/u", nullptr, "/bin/glifon",
       ".tbl", false},
      {"a name with a drive", "c:tbl", {"c:tbl"}, "/home/u", nullptr, "/bin/glifon", "c:tbl",
       false},
      {"unknown current directory", "tbl", {"tbl"}, "", nullptr, "/bin/glifon", "tbl", false},
      {"list with empty entries", "tbl", {"/b/tbl"}, "/home/u", ";;/a;/b/;", "/bin/glifon",
       "/b/tbl", false},
      {"first entry that holds it", "tbl", {join("/a", "tbl"), join("/b", "tbl")}, "/home/u",
       "/b;/a", "/bin/glifon", join("/b", "tbl"), false},
      {"entry ending in a colon", "tbl", {"c:tbl"}, "/home/u", "/x;c:", "/bin/glifon", "c:tbl",
       false},
      {"entry ending in a backslash", "tbl", {"/x\\tbl"}, "/home/u", "/x\\", "/bin/glifon",
       "/x\\tbl", false},
      {"not in the list", "tbl", {"/a/other"}, "/home/u", "/a", "/opt/g/bin/glifon",
       "/opt/g/bin/tbl", true},
      {"empty list", "tbl", {}, "/home/u", "", "/opt/g/bin/glifon", "/opt/g/bin/tbl", true},
      {"list not set", "tbl", {}, "/home/u", nullptr, "/glifon", "/tbl", true},
      {"long current directory", longName, {join("/" + longDir, longName)}, "/" + longDir,
       nullptr, "/bin/glifon", join("/" + longDir, longName), false},
      {"long list entry", longName, {join(longDir, longName)}, "/home/u", longDir.c_str(),
       "/bin/glifon", join(longDir, longName), false},
      {"long program directory", longName, {}, "/home/u", nullptr, "/" + longDir + "/glifon",
       "/" + longDir + "/" + longName, true},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbe probe;
    probe.files = c.files;
    probe.cwd = c.cwd;
    // A null is left out of env, so the probe reports the variable as not set; assigning it to a
    // std::string would be undefined.
    if (c.glifonPath != nullptr) probe.env["GLIFONPATH"] = c.glifonPath;
    probe.program = c.program;
    const TransfileLocation found = findTransfile(c.name, "GLIFONPATH", "glifon", probe);
    EXPECT_EQ(found.path, c.expected);
    EXPECT_EQ(found.besideProgram, c.besideProgram);
  }
}

TEST(Transfile, ANameWithASlashProbesNothing) {
  FakeProbe probe;
  probe.cwd = "/home/u";
  probe.env["GLIFONPATH"] = "/a;/b";
  probe.program = "/bin/glifon";
  findTransfile("./tbl", "GLIFONPATH", "glifon", probe);
  EXPECT_TRUE(probe.probed.empty());
  findTransfile("tbl", "GLIFONPATH", "glifon", probe);
  // The first call recorded nothing, so this list belongs to the second alone: current directory,
  // then the entries in order. The program's directory is not probed.
  EXPECT_EQ(probe.probed, (std::vector<std::string>{join("/home/u", "tbl"), join("/a", "tbl"),
                                                     join("/b", "tbl")}));
}

// Loads through the fake search; the file itself is real. Returns the exit status, or -1
// when it returned a map; *err is what the user sees on standard error: the messages, then
// the failure's text.
int load(const char* name, const FakeProbe& probe, std::string* err, TranslationMap* map) {
  CollectedMessages messages;
  int status = -1;
  std::string failureText;
  try {
    *map = loadTransfile(name, "glifon", probe, messages);
  } catch (const Failure& failure) {
    // When loadTransfile throws, the assignment never happens and *map keeps its earlier contents.
    // Other exception types pass through to the test framework.
    status = failure.status;
    failureText = failure.message;
  }
  *err = messages.text() + failureText;
  return status;
}

class TransfileLoad : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/glifon-transfile-XXXXXX";
    // mkdtemp overwrites the X's in place, so dir_ is copied only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Files go first, since a directory can be removed only when empty.
    for (const std::string& path : written_) std::remove(path.c_str());
    std::remove(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    written_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(TransfileLoad, BesideTheProgramThePathGoesToStandardError) {
  write("tbl", "ab\nxy\n");
  FakeProbe probe;
  probe.cwd = "/nonexistent";
  // No such program file is needed; only its directory matters. The probe knows no files, so the
  // search falls back to dir_, where the real tbl lies.
  probe.program = dir_ + "/glifon";
  std::string err;
  TranslationMap map{};
  EXPECT_EQ(load("tbl", probe, &err, &map), -1);
  EXPECT_EQ(err, dir_ + "/tbl\n");
  EXPECT_EQ(map, identityWith({{'a', 'x'}, {'b', 'y'}}));
}

TEST_F(TransfileLoad, FailuresNameTheTransfileAsTyped) {
  FakeProbe probe;
  write("empty", "");
  // The file must exist twice: on disk for the loader to open, and in the probe for the search to
  // find. Found this way, its path is not printed.
  probe.files.insert(join(dir_, "empty"));
  probe.cwd = dir_;
  probe.program = dir_ + "/bin/glifon";
  std::string err;
  TranslationMap map{};
  EXPECT_EQ(load("empty", probe, &err, &map), 1);
  EXPECT_EQ(err, "Incorrect transfile format\n");

  // Unknown to the probe, this name falls back to the program's directory, so the path is printed
  // before the open fails.
  EXPECT_EQ(load("missing", probe, &err, &map), 1);
  EXPECT_EQ(err, dir_ + "/bin/missing\nTransfile missing not opened\n" +
                     std::strerror(ENOENT) + "\n");
}

}  // namespace
}  // namespace glifon
