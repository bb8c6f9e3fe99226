#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "clipboard/clipboard_channel.h"
#include "platform/platform.h"
#include "run/process_exit.h"
#include "transform/transfile.h"

namespace glifon {

const char versionString[] = "Glifon 1.0 test 8";

namespace {

const char kUsageText[] =
    "Usage: glifon [-kKwWdDiImMq[C]nac] [-t tfile] \n"
    "                [--ver] [--url] [input [output]]\n"
    "    where k - input  koi8r, w - input  win1251, m - input  mac\n"
    "          i - input  iso,   d - input  cp866\n"
    "          default option is determine input encoding\n"
    "          K - output koi8r, W - output win1251, M - output mac\n"
    "          I - output iso,   D - output cp866 (default)\n"
    "          n - don't try iso & mac while autodetecting\n"
    "          q - decode quoted-printable text\n"
    "              (C - special char, '=' by default)\n"
    "          a - output all decodes with highest rating\n"
    "          c - use clipboard as in/out (OS/2 & NT only)\n"
    "          t - translate using file with table (other\n"
    "              options except -q are ignored)\n"
    "              tfile must have 2 equal length string\n"
    "              first - symbols \"from\", second - \"to\" symbols\n"
    "    if input [output] files not defined, stdin & stdout are used\n";

// Letters after 'q' that stay option letters instead of becoming the special character.
const char kLettersAfterQ[] = "kKdDmMwWiIn";

bool isOptionChar(char c) { return c != '\0' && std::strchr(kOptionChars, c) != nullptr; }

void handleWordOption(const char* word) {
  if (std::strcmp(word, "ver") == 0) printVersion();
  if (std::strcmp(word, "url") == 0) printLocations();
  // What users of other Unix tools type: the same texts, on standard output, as a success.
  if (std::strcmp(word, "help") == 0) printUsage(stdout, 0);
  if (std::strcmp(word, "version") == 0) printVersion(stdout, 0);
}

// Ends the process after a printed text. A text asked for on standard output that could not
// be written there (a full disk, a closed pipe) is a failure, not a success.
[[noreturn]] void endAfterText(std::FILE* stream, int status) {
  if (stream != stderr && (std::fflush(stream) != 0 || std::ferror(stream))) {
    const int error = errno;
    std::fputs("Error writing standard output\n", stderr);
    writeErrorLine(error);
    endProcess(1);
  }
  endProcess(status);
}

}  // namespace

void printUsage(std::FILE* stream, int status) {
  std::fprintf(stream, "%s\n\n%s", versionString, kUsageText);
  endAfterText(stream, status);
}

void printVersion(std::FILE* stream, int status) {
  std::fprintf(stream, "%s\n", versionString);
  endAfterText(stream, status);
}

void printLocations() {
  std::fprintf(stderr,
               "%s\n"
               "    For latest version check\n"
               "        https://glifon.example.org/download/\n"
               "        ftp://ftp.glifon.example.org/pub/glifon/\n",
               versionString);
  endProcess(1);
}

Options parseCommandLine(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!isOptionChar(arg[0])) {
      // A path argument. The clipboard replaces both paths; the second path ends the scan.
      if (options.useClipboard) break;
      if (options.inputPath == nullptr) {
        options.inputPath = arg;
        continue;
      }
      options.outputPath = arg;
      break;
    }
    if (isOptionChar(arg[1])) {
      handleWordOption(arg + 2);
      continue;
    }
    bool restIgnored = false;
    for (const char* letter = arg + 1; !restIgnored && *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'd': options.inputCode = 0; break;
        case 'k': options.inputCode = 1; break;
        case 'w': options.inputCode = 2; break;
        case 'i': options.inputCode = 3; break;
        case 'm': options.inputCode = 4; break;
        case 'D': options.outputCode = 0; break;
        case 'K': options.outputCode = 1; break;
        case 'W': options.outputCode = 2; break;
        case 'I': options.outputCode = 3; break;
        case 'M': options.outputCode = 4; break;
        case 'n': options.triedCount = 3; break;
        case 'q':
        case 'Q': {
          options.qpDecode = true;
          const char next = letter[1];
          if (next != '\0' && std::strchr(kLettersAfterQ, next) == nullptr) {
            options.qpChar = static_cast<unsigned char>(next);
            ++letter;
          }
          break;
        }
        case 'a':
          if (!options.useClipboard) options.allDecodes = true;
          break;
        case 'c':
          if (kHasClipboard) {
            options.useClipboard = true;
            options.allDecodes = false;
          }
          break;
        case 't':
          if (i + 1 >= argc) {
            std::fputs("Transfile not defined\n", stderr);
            endProcess(1);
          }
          ++i;
          options.translationMap = loadTransfile(argv[i], argv[0]);
          restIgnored = true;  // letters after 't' in the same argument are not read
          break;
        case '?': printUsage();
        default: break;
      }
    }
  }
  return options;
}

}  // namespace glifon
