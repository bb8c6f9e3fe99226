#include "platform/utf8_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace glifon {
namespace {

enum class Output { terminal, file, pipe };

// What a child process with exactly these locale variables and its standard output on a
// terminal, a file or a pipe answers: bit 0 standardOutputIsUtf8Terminal(), bit 1
// userLocaleIsUtf8(), bit 2 the plain reference (setlocale(LC_CTYPE, "") and nl_langinfo,
// asked after the others), bit 3 the process's locale still "C" after asking, numbers with a
// '.'. The answers come back through the exit status.
int ask(const std::map<std::string, std::string>& env, Output output) {
  int terminal = -1;
  if (output == Output::terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return -1;
  }
  int ends[2] = {-1, -1};
  if (output == Output::pipe && pipe(ends) != 0) return -1;
  std::FILE* file = output == Output::file ? std::tmpfile() : nullptr;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int out = -1;
    if (output == Output::terminal) out = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    if (output == Output::pipe) out = ends[1];
    if (output == Output::file) out = fileno(file);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(100);
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_COLLATE",
                             "LC_MESSAGES", "LC_MONETARY", "LC_TIME"})
      unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    int answer = 0;
    if (standardOutputIsUtf8Terminal()) answer |= 1;
    if (userLocaleIsUtf8()) answer |= 2;
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    const char* now = std::setlocale(LC_ALL, nullptr);
    if (now != nullptr && std::strcmp(now, "C") == 0 && std::strcmp(number, "1.5") == 0 &&
        MB_CUR_MAX == 1)
      answer |= 8;
    if (std::setlocale(LC_CTYPE, "") != nullptr && isUtf8CharsetName(nl_langinfo(CODESET)))
      answer |= 4;
    _exit(answer);
  }
  if (terminal >= 0) close(terminal);
  if (ends[0] >= 0) close(ends[0]), close(ends[1]);
  if (file != nullptr) std::fclose(file);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
  std::map<std::string, std::string> env;
  Output output;
  bool utf8Terminal;
  bool utf8Locale;
};

TEST(Utf8TerminalTest, TerminalAndLocaleCharacterSet) {
  const Case cases[] = {
      {{{"LANG", "C.UTF-8"}}, Output::terminal, true, true},
      {{{"LC_ALL", "C.UTF-8"}}, Output::terminal, true, true},
      {{{"LC_CTYPE", "C.UTF-8"}}, Output::terminal, true, true},
      {{{"LC_CTYPE", "C.utf8"}}, Output::terminal, true, true},
      // LC_ALL wins over the others, LC_CTYPE over LANG; an empty one counts as unset.
      {{{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, Output::terminal, false, false},
      {{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}}, Output::terminal, false, false},
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, Output::terminal, true, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, Output::terminal, true, true},
      // Another category's locale says nothing about characters.
      {{{"LC_NUMERIC", "C.UTF-8"}, {"LC_MESSAGES", "C.UTF-8"}}, Output::terminal, false, false},
      {{}, Output::terminal, false, false},
      {{{"LANG", "C"}}, Output::terminal, false, false},
      // A locale that is not installed is no UTF-8 locale, whatever its name says.
      {{{"LANG", "xx_NOWHERE.UTF-8"}}, Output::terminal, false, false},
      // Files and pipes keep cp866.
      {{{"LANG", "C.UTF-8"}}, Output::file, false, true},
      {{{"LC_ALL", "C.UTF-8"}}, Output::pipe, false, true},
      {{}, Output::pipe, false, false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& [name, value] : c.env) label += name + "=" + value + " ";
    label += c.output == Output::terminal ? "terminal" : c.output == Output::file ? "file" : "pipe";
    SCOPED_TRACE(label);
    const int answer = ask(c.env, c.output);
    ASSERT_GE(answer, 0);
    ASSERT_LT(answer, 16) << "the child could not set up its standard output";
    EXPECT_EQ((answer & 1) != 0, c.utf8Terminal);
    EXPECT_EQ((answer & 2) != 0, c.utf8Locale);
    EXPECT_EQ((answer & 4) != 0, c.utf8Locale) << "the setlocale reference differs";
    EXPECT_NE(answer & 8, 0) << "asking changed the process's locale";
  }
}

TEST(Utf8TerminalTest, CharsetNames) {
  for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8", "Utf-8"})
    EXPECT_TRUE(isUtf8CharsetName(name)) << name;
  for (const char* name :
       {"", "ANSI_X3.4-1968", "UTF-16", "utf", "UTF-8 ", "KOI8-R", "UTF_8", "utf-88"})
    EXPECT_FALSE(isUtf8CharsetName(name)) << name;
}

}  // namespace
}  // namespace glifon
