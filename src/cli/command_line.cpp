#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "clipboard/clipboard_channel.h"
#include "platform/platform.h"
#include "base/failure.h"
#include "tables/page_names.h"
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

// What --help adds to the usage: the letter U and the page words after the output letters,
// and the terminal default at the end; its first line names them too.
const char kHelpFirstLine[] =
    "Usage: glifon [-kKwWdDiImMUq[C]nac] [--from=NAME] [--to=NAME] [-t tfile]\n";
const char kHelpPageLines[] =
    "          U - output utf-8\n"
    "          --from=NAME, --to=NAME - input, output code page by name:\n"
    "              koi8 cp1251 cp866 iso8859-5 mac koi8-r windows-1251\n"
    "              ibm866 iso-8859-5 maccyrillic utf-8\n";
const char kHelpPagesAfter[] = "D - output cp866 (default)\n";
const char kHelpLastLines[] =
    "    on a terminal whose locale is UTF-8 the default output is utf-8\n"
    "    (POSIX build); into files and pipes it is cp866\n";

// What --help writes after its usage text: the word options that came later.
const char kMoreOptionsText[] =
    "  Word options:\n"
    "    --detect=model      detect with a letter-pair model of Russian: right on\n"
    "                        short lines, real Mac Cyrillic, UTF-8, UTF-8 mojibake\n"
    "                        and chains of wrong re-codings\n"
    "    --detect=frequency  detect by the most frequent bytes (default)\n"
    "    --explain           with --detect=model: the best five readings, their\n"
    "                        scores and confidence, on standard error\n"
    "    --in-place FILE...  convert each FILE and put the result in its place\n"
    "    --backup[=SUFFIX]   with --in-place keep each original as FILE~\n"
    "                        (or FILE followed by SUFFIX)\n"
    "    --jobs=N            convert N files at once (default: one per processor)\n"
    "    --list [FILE...]    only write the code page of each FILE (default: stdin)\n"
    "    with --in-place or --list every argument that is no option is a FILE\n"
    "    --help, --version   this text, the version, on standard output\n";

// The usage text's clipboard line, and what --help says instead: the POSIX build has it too.
const char kClipboardLine[] = "          c - use clipboard as in/out (OS/2 & NT only)\n";
const char kClipboardLineForHelp[] =
    "          c - use clipboard as in/out (NT, OS/2 & POSIX;\n"
    "              on POSIX its UTF-8 text, with no page named)\n";

// Letters after 'q' that stay option letters instead of becoming the special character.
const char kLettersAfterQ[] = "kKdDmMwWiIn";

bool isOptionChar(char c) { return c != '\0' && std::strchr(kOptionChars, c) != nullptr; }

// Ends the run with a text on standard error and status 1.
[[noreturn]] void endWithText(std::string text) { fail(std::move(text)); }

// Ends the run with a text asked for on standard output: a success, unless the text cannot
// be written there (a full disk, a closed pipe).
[[noreturn]] void endWithOutput(std::string text) { throw Failure{0, {}, std::move(text)}; }

const char kMorePaths[] =
    "glifon: more than two paths; to convert many files in place use --in-place FILE...\n";

bool isWordOption(const char* arg, const char* word) {
  return isOptionChar(arg[0]) && isOptionChar(arg[1]) && std::strcmp(arg + 2, word) == 0;
}

// --jobs=N: a count from 1 to kMaxJobs.
unsigned parseJobs(const char* text) {
  unsigned value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > kMaxJobs) {
      value = 0;
      break;
    }
    value = value * 10 + static_cast<unsigned>(*c - '0');
  }
  if (value == 0 || value > kMaxJobs) {
    fail("glifon: --jobs needs a number from 1 to " + std::to_string(kMaxJobs) + "\n");
  }
  return value;
}

// The word options of many files at once; false for any other word.
bool handleBatchOption(const char* word, Options& options) {
  if (std::strcmp(word, "in-place") == 0) {
    options.inPlace = true;
  } else if (std::strcmp(word, "list") == 0) {
    options.list = true;
  } else if (std::strcmp(word, "backup") == 0) {
    options.backupSuffix = "~";
  } else if (std::strncmp(word, "backup=", 7) == 0) {
    if (word[7] == '\0') fail("glifon: --backup= needs a suffix\n");
    options.backupSuffix = word + 7;
  } else if (std::strncmp(word, "jobs=", 5) == 0) {
    options.jobs = parseJobs(word + 5);
  } else {
    return false;
  }
  return true;
}

// The page options' words: --from=NAME and --to=NAME, NAME one of page_names.h's in any
// case. Without "=NAME" they are errors rather than taking the next argument, so that
// "--to utf-8" never reads utf-8 as the input path. True when the word was one of them.
bool handlePageWord(const char* word, Options& options) {
  const bool from = std::strncmp(word, "from", 4) == 0 && (word[4] == '\0' || word[4] == '=');
  const bool to = std::strncmp(word, "to", 2) == 0 && (word[2] == '\0' || word[2] == '=');
  if (!from && !to) return false;
  const char* rest = word + (from ? 4 : 2);
  if (*rest != '=') {
    fail(std::string("Option --") + (from ? "from" : "to") + " needs a code page: --" +
         (from ? "from" : "to") + "=NAME\nKnown code pages: " + knownPageNames() + "\n");
  }
  const std::optional<CodePage> page = parsePageName(rest + 1);
  if (!page) fail(unknownPageMessage(rest + 1));
  if (from) {
    options.inputPage = *page;
  } else {
    options.outputPage = *page;
    options.outputNamed = true;
  }
  return true;
}

// What cannot go together with many files at once; nothing is read or written then.
void checkBatchOptions(const Options& options, bool sawAll, bool sawClipboard) {
  if (options.inPlace && options.list) {
    fail("glifon: --in-place and --list can not be used together\n");
  }
  if (options.inPlace && (sawAll || sawClipboard)) {
    fail("glifon: -a and -c can not be used with --in-place\n");
  }
  // The clipboard's run would take the place of the listing and change the clipboard.
  if (options.list && sawClipboard) fail("glifon: -c can not be used with --list\n");
  if (options.inPlace && options.files.empty()) fail("glifon: --in-place needs a FILE\n");
  if (options.backupSuffix && !options.inPlace) fail("glifon: --backup needs --in-place\n");
}

// --detect=NAME: the detector that tells the input's code page.
void chooseDetector(const char* name, Options& options) {
  if (std::strcmp(name, "frequency") == 0) {
    options.detector = DetectorChoice::kFrequency;
  } else if (std::strcmp(name, "model") == 0) {
    options.detector = DetectorChoice::kModel;
  } else {
    endWithText(std::string("Unknown detector \"") + name + "\"\n" +
                "Known detectors: frequency, model\n");
  }
  options.detectorNamed = true;
}

// The words that name the detector; true when the word was one of them.
bool handleDetectorWord(const char* word, Options& options) {
  if (std::strncmp(word, "detect=", 7) == 0) {
    chooseDetector(word + 7, options);
    return true;
  }
  if (std::strcmp(word, "detect") == 0) chooseDetector("", options);
  return false;
}

void handleWordOption(const char* word, Options& options) {
  if (handleDetectorWord(word, options) || handlePageWord(word, options)) return;
  if (std::strcmp(word, "explain") == 0) {
    options.explain = true;
    return;
  }
  if (std::strcmp(word, "ver") == 0) endWithText(versionText());
  if (std::strcmp(word, "url") == 0) endWithText(locationsText());
  // What users of other Unix tools type: the same texts, on standard output, as a success.
  if (std::strcmp(word, "help") == 0) endWithOutput(helpText());
  if (std::strcmp(word, "version") == 0) endWithOutput(versionText());
}

}  // namespace

std::string usageText() { return std::string(versionString) + "\n\n" + kUsageText; }

std::string helpText() {
  const std::string usage = kUsageText;
  const std::size_t rest = usage.find('\n') + 1;
  const std::size_t pages = usage.find(kHelpPagesAfter) + std::strlen(kHelpPagesAfter);
  std::string tail = usage.substr(pages);
  tail.replace(tail.find(kClipboardLine), sizeof kClipboardLine - 1, kClipboardLineForHelp);
  return std::string(versionString) + "\n\n" + kHelpFirstLine + usage.substr(rest, pages - rest) +
         kHelpPageLines + tail + kHelpLastLines + kMoreOptionsText;
}

std::string versionText() { return std::string(versionString) + "\n"; }

std::string locationsText() {
  return versionText() +
         "    For latest version check\n"
         "        https://glifon.example.org/download/\n"
         "        ftp://ftp.glifon.example.org/pub/glifon/\n";
}

Options parseCommandLine(int argc, char** argv, Messages& messages) {
  Options options;
  // With --in-place or --list anywhere, every argument that is no option is a file, wherever
  // it stands.
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    if (isWordOption(argv[i], "in-place") || isWordOption(argv[i], "list")) batch = true;
  }
  bool sawAll = false;
  bool sawClipboard = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // In a batch "-" alone names standard input, as it does for other tools.
    const bool standardInput = batch && arg[0] == '-' && arg[1] == '\0';
    if (!isOptionChar(arg[0]) || standardInput) {
      if (batch) {
        options.files.push_back(arg);
        continue;
      }
      // A path argument. The clipboard replaces both paths.
      if (options.useClipboard) break;
      if (options.inputPath == nullptr) {
        options.inputPath = arg;
        continue;
      }
      options.outputPath = arg;
      // The second path ends the scan: options after it are not read. A path after it is
      // most likely from a shell pattern that matched more files than two, and taking the
      // second of them as the output would destroy it.
      for (int rest = i + 1; rest < argc; ++rest) {
        if (!isOptionChar(argv[rest][0])) fail(kMorePaths);
      }
      break;
    }
    if (isOptionChar(arg[1])) {
      if (!handleBatchOption(arg + 2, options)) handleWordOption(arg + 2, options);
      continue;
    }
    bool restIgnored = false;
    for (const char* letter = arg + 1; !restIgnored && *letter != '\0'; ++letter) {
      switch (*letter) {
        case 'd': options.inputPage = CodePage::cp866; break;
        case 'k': options.inputPage = CodePage::koi8; break;
        case 'w': options.inputPage = CodePage::cp1251; break;
        case 'i': options.inputPage = CodePage::iso8859_5; break;
        case 'm': options.inputPage = CodePage::mac; break;
        case 'D':
        case 'K':
        case 'W':
        case 'I':
        case 'M':
        case 'U':
          options.outputPage = *pageOfLetter(*letter);
          options.outputNamed = true;
          break;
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
          sawAll = true;
          if (!options.useClipboard) options.allDecodes = true;
          break;
        case 'c':
          sawClipboard = true;
          if (kHasClipboard) {
            options.useClipboard = true;
            options.allDecodes = false;
          }
          break;
        case 't':
          if (i + 1 >= argc) {
            fail("Transfile not defined\n");
          }
          ++i;
          options.translationMap = loadTransfile(argv[i], argv[0], messages);
          restIgnored = true;  // letters after 't' in the same argument are not read
          break;
        case '?': endWithText(usageText());
        default: break;
      }
    }
  }
  checkBatchOptions(options, sawAll, sawClipboard);
  return options;
}

}  // namespace glifon
