// The POSIX rewrite steps: a pending file is invisible until named, and copying it over an
// existing file leaves exactly its bytes there, whether the old text was longer or shorter,
// under every name of the file.

#include "platform/rewrite_steps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace glifon {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opening the stream this way cuts an existing file to nothing but keeps the file itself, so its
// other hard links see the new bytes too.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string writeAllAndReturn(const std::string& path, const std::string& bytes) {
  writeAll(path, bytes);
  return path;
}

class RewriteSteps : public ::testing::Test {
 protected:
  // Runs before each test. The process id in the directory name keeps test processes running at
  // once apart, and TMPDIR has to be set before a test creates its staging file.
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    hadTmpdir_ = tmpdir != nullptr;
    if (hadTmpdir_) savedTmpdir_ = tmpdir;
    dir_ = ::testing::TempDir() + "glifon_rewrite_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0755);
    // The staging file goes there.
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_) {
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // The quotes keep a path with spaces one word for the shell.
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string dir_;
  // Tells an unset TMPDIR from an empty one; savedTmpdir_ is empty for both, and TearDown must
  // restore them differently.
  bool hadTmpdir_ = false;
  std::string savedTmpdir_;
};

TEST_F(RewriteSteps, CopyOverLeavesExactlyTheNewBytes) {
  // The length lies between those of the old texts: over 300000 old bytes, a copy that did not cut
  // the file would leave 100000 of them after the new ones.
  const std::string text(200000, 'n');
  const struct {
    const char* label;
    std::string old;
  } cases[] = {
      {"empty", ""},
      {"shorter", std::string(10, 'o')},
      {"longer", std::string(300000, 'o')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string target = dir_ + "/target.txt";
    const std::string second = dir_ + "/second.txt";
    writeAll(target, c.old);
    // The second name is left from the previous round, and link() fails on a name that exists. In
    // the first round there is nothing to remove, so the result is not checked.
    std::remove(second.c_str());
    ASSERT_EQ(link(target.c_str(), second.c_str()), 0);

    PendingFile pending;
    std::FILE* stream = createStagingFile(&pending);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), stream), text.size());
    // Closing flushes what stdio still buffers, so the whole text is in the file before it is
    // named and read back.
    ASSERT_EQ(std::fclose(stream), 0);
    ASSERT_TRUE(namePendingFile(&pending));
    ASSERT_FALSE(pending.name.empty());
    EXPECT_EQ(readAll(pending.name), text);

    const int fd = openForCopyOver(target.c_str());
    ASSERT_GE(fd, 0);
    bool begun = false;
    ASSERT_TRUE(copyOver(&pending, fd, &begun));
    EXPECT_TRUE(begun);
    EXPECT_TRUE(readAll(target) == text);
    // Both names lead to one file. Had the target been replaced by a rename, this name would still
    // show the old bytes.
    EXPECT_TRUE(readAll(second) == text);
    // Copied first because discardPendingFile may change the struct, and the check below needs the
    // name.
    const std::string kept = pending.name;
    discardPendingFile(&pending);
    struct stat info;
    EXPECT_NE(stat(kept.c_str(), &info), 0);
  }
}

TEST_F(RewriteSteps, BesideFileTakesThePlaceOfItsTarget) {
  const std::string target = writeAllAndReturn(dir_ + "/letter.txt", "old\n");
  // Set with chmod, so the umask has no part in it; the mode check below shows that the
  // replacement carries the target's mode.
  chmod(target.c_str(), 0640);
  PendingFile pending;
  std::string resolved;
  std::FILE* stream = createBesideFile(target.c_str(), &pending, &resolved);
  ASSERT_NE(stream, nullptr);
  std::fputs("new\n", stream);
  ASSERT_EQ(std::fclose(stream), 0);
  ASSERT_TRUE(namePendingFile(&pending));
  ASSERT_TRUE(renamePendingFile(&pending, resolved));
  EXPECT_EQ(readAll(target), "new\n");
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A file of two names gets no file beside it.
  const std::string second = dir_ + "/second.txt";
  ASSERT_EQ(link(target.c_str(), second.c_str()), 0);
  EXPECT_EQ(createBesideFile(target.c_str(), &pending, &resolved), nullptr);
}

}  // namespace
}  // namespace glifon
