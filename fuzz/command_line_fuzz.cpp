// The argument scan over arbitrary argument vectors, checked against a plain model of its
// rules. The input is the arguments after the program name, each ended by a zero byte.
// Transfile names are looked up for real; GLIFONPATH names a scratch directory that holds one
// good transfile ("tf") and one malformed one ("bad").

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "clipboard/clipboard_channel.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "base/failure.h"
#include "transform/transfile.h"

namespace {

// Holds the result of either scan. When ended is set, only status is compared: the real scan threw
// and returned no options, and the model's are left half filled.
struct Outcome {
  bool ended = false;  // the scan ended the process
  int status = 0;
  glifon::Options options;
};

// strchr also finds the terminating zero, so without the first test an empty argument would count
// as an option instead of a path.
bool isOptionChar(char c) { return c != '\0' && std::strchr(glifon::kOptionChars, c) != nullptr; }

// The page names of --from= and --to=, each with the page it names, compared without case.
struct Name {
  const char* name;
  glifon::CodePage page;
};
const Name kNames[] = {
    {"koi8", glifon::CodePage::koi8},
    {"cp1251", glifon::CodePage::cp1251},
    {"cp866", glifon::CodePage::cp866},
    {"iso8859-5", glifon::CodePage::iso8859_5},
    {"mac", glifon::CodePage::mac},
    {"koi8-r", glifon::CodePage::koi8r},
    {"koi8r", glifon::CodePage::koi8r},
    {"windows-1251", glifon::CodePage::windows1251},
    {"win1251", glifon::CodePage::windows1251},
    {"ibm866", glifon::CodePage::ibm866},
    {"866", glifon::CodePage::ibm866},
    {"iso-8859-5", glifon::CodePage::iso88595},
    {"iso_8859-5", glifon::CodePage::iso88595},
    {"iso88595", glifon::CodePage::iso88595},
    {"maccyrillic", glifon::CodePage::macCyrillic},
    {"x-mac-cyrillic", glifon::CodePage::macCyrillic},
    {"utf-8", glifon::CodePage::utf8},
    {"utf8", glifon::CodePage::utf8},
};

const Name* findName(const char* given) {
  for (const Name& n : kNames) {
    std::size_t k = 0;
    // Only the given letter is folded, so the table must stay in lower case. Both strings have to
    // end together: for "koi8-r" the entry "koi8" stops at index 4, where the given name has '-',
    // and the search goes on.
    while (n.name[k] != '\0' && given[k] != '\0' &&
           (given[k] >= 'A' && given[k] <= 'Z' ? given[k] - 'A' + 'a' : given[k]) == n.name[k])
      ++k;
    if (n.name[k] == '\0' && given[k] == '\0') return &n;
  }
  return nullptr;
}

// The scan's rules, one at a time.
Outcome modelScan(int argc, char** argv) {
  Outcome out;
  glifon::Options& o = out.options;
  auto end = [&out](int status) {
    out.ended = true;
    out.status = status;
    return out;
  };
  auto isWord = [](const char* arg, const char* word) {
    // The order of the tests keeps the scan inside the string: arg + 2 is read only when the first
    // two characters are not zero.
    return isOptionChar(arg[0]) && isOptionChar(arg[1]) && std::strcmp(arg + 2, word) == 0;
  };
  // This needs a run of its own, since --in-place or --list changes how paths are taken even when
  // it stands after them: "a b c --list" gives three files, while "a b c" alone ends with status
  // 1.
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    if (isWord(argv[i], "in-place") || isWord(argv[i], "list")) batch = true;
  }
  bool sawAll = false;
  bool sawClipboard = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!isOptionChar(arg[0]) || (batch && std::strcmp(arg, "-") == 0)) {
      if (batch) {
        o.files.push_back(arg);
        continue;
      }
      // Once the clipboard is chosen, the first path ends the scan and what follows is not looked
      // at.
      if (o.useClipboard) break;
      if (o.inputPath == nullptr) {
        o.inputPath = arg;
        continue;
      }
      o.outputPath = arg;
      // A path after the output path: more than two paths.
      for (int rest = i + 1; rest < argc; ++rest) {
        if (!isOptionChar(argv[rest][0])) return end(1);
      }
      // The scan stops at the output path: options after it are not read, only checked not to be
      // paths.
      break;
    }
    if (isOptionChar(arg[1])) {
      const std::string word = arg + 2;
      if (word.compare(0, 7, "detect=") == 0 || word == "detect") {
        const std::string name = word.size() > 7 ? word.substr(7) : "";
        if (name == "model") {
          o.detector = glifon::DetectorChoice::kModel;
        } else if (name == "frequency") {
          o.detector = glifon::DetectorChoice::kFrequency;
        } else {
          return end(1);
        }
        o.detectorNamed = true;
        continue;
      }
      if (word == "in-place") {
        o.inPlace = true;
        continue;
      }
      if (word == "list") {
        o.list = true;
        continue;
      }
      if (word == "backup") {
        o.backupSuffix = "~";
        continue;
      }
      if (word.compare(0, 7, "backup=") == 0) {
        if (word.size() == 7) return end(1);
        o.backupSuffix = word.substr(7);
        continue;
      }
      if (word.compare(0, 5, "jobs=") == 0) {
        // Leading zeros go before the length test, so "008" means 8, and an all-zero number
        // becomes empty and ends the run. At most three digits reach stoi, which therefore cannot
        // overflow; the accepted range is 1 to 256.
        std::string digits = word.substr(5);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
          return end(1);
        }
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.empty() || digits.size() > 3 || std::stoi(digits) > 256) return end(1);
        o.jobs = static_cast<unsigned>(std::stoi(digits));
        continue;
      }
      if (word == "ver" || word == "url") return end(1);
      // The texts users of Unix tools ask for, as a success.
      if (word == "help" || word == "version") return end(0);
      // The page words: "=NAME" with a known name, else the end of the run.
      for (const char* page : {"from", "to"}) {
        const std::size_t n = std::strlen(page);
        // A word that merely begins with a page word is passed over: "fromage" has 'a' at index 4
        // instead of '='. Like other unknown words it then reaches the continue below and is
        // ignored.
        if (word.compare(0, n, page) != 0 || (word.size() > n && word[n] != '=')) continue;
        if (word.size() == n) return end(1);
        const Name* name = findName(word.c_str() + n + 1);
        if (name == nullptr) return end(1);
        if (page[0] == 'f') {
          o.inputPage = name->page;
        } else {
          o.outputPage = name->page;
          o.outputNamed = true;
        }
      }
      continue;
    }
    for (std::size_t k = 1; arg[k] != '\0'; ++k) {
      const char c = arg[k];
      const char* lower = std::strchr("dkwim", c);
      const char* upper = std::strchr("DKWIM", c);
      if (lower != nullptr) {
        // The position in the string is the enum value, so 'w' gives 2; the first five values of
        // CodePage must keep the order of these letters.
        o.inputPage = static_cast<glifon::CodePage>(lower - "dkwim");
      } else if (upper != nullptr) {
        o.outputPage = static_cast<glifon::CodePage>(upper - "DKWIM");
        o.outputNamed = true;
      } else if (c == 'U') {
        o.outputPage = glifon::CodePage::utf8;
        o.outputNamed = true;
      } else if (c == 'n') {
        o.triedCount = 3;
      } else if (c == 'q' || c == 'Q') {
        o.qpDecode = true;
        // The next character becomes the escape sign unless it is the end or a listed letter:
        // "-q%d" sets '%' and then reads 'd', while "-qd" keeps the default sign and reads 'd'.
        // The ++k keeps the sign from being read as an option letter.
        const char after = arg[k + 1];
        if (after != '\0' && std::strchr("kKdDmMwWiIn", after) == nullptr) {
          o.qpChar = static_cast<unsigned char>(after);
          ++k;
        }
      } else if (c == 'a') {
        // The letter is noted even when it leaves the options unchanged, because the final check
        // rejects it beside --in-place either way.
        sawAll = true;
        if (!o.useClipboard) o.allDecodes = true;
      } else if (c == 'c') {
        sawClipboard = true;
        if (glifon::kHasClipboard) {
          o.useClipboard = true;
          // The clipboard wins over 'a' in either order: an earlier 'a' is undone here, and a
          // later one is not taken.
          o.allDecodes = false;
        }
      } else if (c == 't') {
        if (i + 1 >= argc) return end(1);
        // The transfile name is the next argument whatever it looks like. Letters after 't' in
        // this run are dropped, and the scan goes on after the name.
        ++i;
        try {
          fuzz::IgnoredMessages messages;
          o.translationMap = glifon::loadTransfile(argv[i], argv[0], messages);
        } catch (const glifon::Failure& failure) {
          return end(failure.status);
        }
        break;
      } else if (c == '?') {
        return end(1);
      }
    }
  }
  // What cannot go together with many files at once.
  if ((o.inPlace && o.list) || (o.inPlace && (sawAll || sawClipboard)) ||
      (o.list && sawClipboard) || (o.inPlace && o.files.empty()) ||
      (o.backupSuffix && !o.inPlace)) {
    // Tested after the scan, so the order of the options does not matter. --list may stand without
    // files, but --in-place may not.
    return end(1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::quietStandardStreams();
  const std::string& dir = fuzz::scratchDir();
  fuzz::writeFile(dir + "/tf", "abc\nxyz\n");
  fuzz::writeFile(dir + "/bad", "abc\nxy\n");
  // The last argument replaces a value already in the environment, so the search path is the
  // scratch directory in each run.
  setenv("GLIFONPATH", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments as the system hands them over: zero-terminated strings that the scan may keep
  // pointers into.
  std::vector<std::string> args = {"glifon"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  if (args.size() > 64) return 0;
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, because a later push_back could move the
  // strings and leave them dangling.
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  Outcome real;
  try {
    fuzz::IgnoredMessages messages;
    real.options = glifon::parseCommandLine(argc, argv.data(), messages);
  } catch (const glifon::Failure& failure) {
    // A Failure is the scan's regular way to end; an exception of another type is not caught here
    // and stops the run as a finding.
    real.ended = true;
    real.status = failure.status;
  }
  const Outcome model = modelScan(argc, argv.data());

  FUZZ_CHECK(real.ended == model.ended);
  if (real.ended) {
    FUZZ_CHECK(real.status == model.status);
    return 0;
  }
  const glifon::Options& r = real.options;
  const glifon::Options& m = model.options;
  FUZZ_CHECK(r.inputPage == m.inputPage);
  FUZZ_CHECK(r.outputPage == m.outputPage);
  FUZZ_CHECK(r.outputNamed == m.outputNamed);
  FUZZ_CHECK(r.detector == m.detector);
  FUZZ_CHECK(r.detectorNamed == m.detectorNamed);
  FUZZ_CHECK(r.triedCount == m.triedCount);
  FUZZ_CHECK(r.qpDecode == m.qpDecode);
  FUZZ_CHECK(r.qpChar == m.qpChar);
  FUZZ_CHECK(r.allDecodes == m.allDecodes);
  FUZZ_CHECK(r.useClipboard == m.useClipboard);
  // The paths are the argument strings themselves.
  FUZZ_CHECK(r.inputPath == m.inputPath);
  FUZZ_CHECK(r.outputPath == m.outputPath);
  FUZZ_CHECK(r.translationMap == m.translationMap);
  FUZZ_CHECK(!(r.allDecodes && r.useClipboard));
  FUZZ_CHECK(r.inPlace == m.inPlace);
  FUZZ_CHECK(r.list == m.list);
  FUZZ_CHECK(r.files == m.files);
  FUZZ_CHECK(r.backupSuffix == m.backupSuffix);
  FUZZ_CHECK(r.jobs == m.jobs);
  FUZZ_CHECK(r.detector == m.detector);
  return 0;
}
