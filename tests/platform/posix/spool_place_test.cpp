// Whether the spool file could be made, told without making it, agrees with making it: the
// same answer and, when it cannot, the same error, for every kind of unfit directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/scratch_dir.h"

namespace glifon {
namespace {

struct Answer {
  bool made;
  int error;  // 0 when made
};

Answer told() {
  errno = 0;
  const bool can = spoolFileCanBeCreated();
  return {can, can ? 0 : errno};
}

Answer made() {
  errno = 0;
  std::FILE* file = createSpoolFile();
  if (file == nullptr) return {false, errno};
  std::fclose(file);
  return {true, 0};
}

// The two answers under TMPDIR set to tmpdir (unset for null), in this process.
void expectAgreement(const char* tmpdir) {
  SCOPED_TRACE(tmpdir != nullptr ? tmpdir : "(TMPDIR unset)");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  if (tmpdir != nullptr) {
    setenv("TMPDIR", tmpdir, 1);
  } else {
    unsetenv("TMPDIR");
  }
  const Answer a = told();
  const Answer b = made();
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(a.made, b.made);
  EXPECT_EQ(a.error, b.error) << std::strerror(a.error) << " / " << std::strerror(b.error);
}

TEST(SpoolPlace, ToldAsMakingItWouldTell) {
  ScratchDir scratch("spool-place");
  ASSERT_FALSE(scratch.path().empty());
  const std::string dir = scratch.path().string();
  const std::string file = dir + "/plain-file";
  std::ofstream(file) << "x";
  const std::string locked = dir + "/locked";
  mkdir(locked.c_str(), 0555);
  const std::string unsearchable = dir + "/unsearchable";
  mkdir(unsearchable.c_str(), 0700);
  chmod(unsearchable.c_str(), 0666);  // anyone may write in it, no one search it
  // A path of short parts too long as a whole once the file's name is added, and one part too
  // long on its own.
  std::string tooLong = dir;
  while (tooLong.size() < PATH_MAX - 8) tooLong += "/abcdefgh";
  const std::string longPart = dir + "/" + std::string(NAME_MAX + 1, 'n');
  for (const std::string& tmpdir :
       {dir, dir + "/", dir + "//", dir + "/no-such-dir", dir + "/no/such/dir", file, file + "/",
        file + "/sub", locked, unsearchable, tooLong, longPart, std::string("")}) {
    expectAgreement(tmpdir.c_str());
  }
  expectAgreement(nullptr);

  // Permissions as a user who has them as the directory's mode says: the superuser is run as
  // nobody, in a child process.
  if (geteuid() == 0) {
    chmod(dir.c_str(), 0755);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      for (const std::string& tmpdir : {locked, unsearchable}) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        const Answer a = told();
        const Answer b = made();
        if (a.made || b.made) _exit(2);
        if (a.error != b.error) _exit(1);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  chmod(unsearchable.c_str(), 0755);
}

}  // namespace
}  // namespace glifon
