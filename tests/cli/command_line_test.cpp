/*
 * Checks how parseCommandLine turns the words after the program name into Options, or throws a
 * Failure whose status and texts end the run. The tests are mostly tables: a row's words go into a
 * Scan, which owns the strings, builds argv over them and must outlive the Options, whose paths
 * point into it. Rows that succeed are compared field by field; rows that end the run are caught
 * and compared by status and exact text. The characters that start an option and the presence of a
 * clipboard channel decide which rows some tables get.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "clipboard/clipboard_channel.h"
#include "platform/platform.h"
#include "base/collected_messages.h"

namespace glifon {
namespace {

// Runs the scan over the words after the program name.
struct Scan {
  // The program name is put in front before any pointer is taken: inserting moves the strings, and
  // a short string keeps its characters inside the object, so earlier pointers would dangle. For
  // the same reason a copied Scan would have an argv that points into the Scan it was copied from.
  explicit Scan(std::vector<std::string> words) : storage(std::move(words)) {
    storage.insert(storage.begin(), "glifon");
    for (std::string& word : storage) argv.push_back(word.data());
    // The null after the last word matches what main receives. It is not part of the count: for
    // {"-k"} argv has three entries and parse() passes 2.
    argv.push_back(nullptr);
  }
  // The Options returned hold pointers into storage, so a test that reads a path must keep the
  // Scan in a variable until then.
  Options parse() {
    return parseCommandLine(static_cast<int>(storage.size()), argv.data(), messages);
  }
  // Receives what the scan writes without failing; TextsThatEndTheRun expects it to stay empty.
  CollectedMessages messages;
  // Owns the characters argv points to, so it must not change after the constructor.
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

// Lets paths be compared by content and printed, as a std::string can not be made from null. An
// absent path becomes "(none)" and so stays different from the empty path "".
std::string text(const char* s) { return s == nullptr ? std::string("(none)") : std::string(s); }

// One command line and what Options must hold after it.
struct ScanCase {
  std::vector<std::string> args;
  int inputCode;
  // Stays 0 both for -D and for no output letter, so this table can not tell the two apart;
  // outputNamed, checked further down, does.
  int outputCode;
  // 5 unless the letter n brings it down to 3.
  int triedCount;
  bool qpDecode;
  char qpChar;
  bool allDecodes;
  const char* inputPath;
  const char* outputPath;
  // Has a default so that only the rows with an active clipboard need to name it.
  bool useClipboard = false;
};

// Asks the parser's own set of option characters rather than the platform, so the rows chosen by
// it follow that set if it changes.
bool slashStartsOptions() { return std::strchr(kOptionChars, '/') != nullptr; }

TEST(CommandLine, LetterRunsAndPaths) {
  // Letters are read from left to right and each page letter overwrites the one before: in
  // "-KWMID" the last, D, leaves 0. Lower case sets the input, upper case the output. In "-qqk"
  // the first q takes the second as its special character, and k is then read as a letter, which
  // gives input 1. A q at the end of a word takes nothing from the next word. The list is not
  // const because the rows that depend on the platform are added below.
  std::vector<ScanCase> cases = {
      {{}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-k"}, 1, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-kw"}, 2, 0, 5, false, '=', false, nullptr, nullptr},  // later letters win
      {{"-d"}, 0, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-i", "-m"}, 4, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-KWMID"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-I"}, 255, 3, 5, false, '=', false, nullptr, nullptr},
      {{"-mK"}, 4, 1, 5, false, '=', false, nullptr, nullptr},
      {{"-n"}, 255, 0, 3, false, '=', false, nullptr, nullptr},
      {{"-a"}, 255, 0, 5, false, '=', true, nullptr, nullptr},
      {{"-xyz!"}, 255, 0, 5, false, '=', false, nullptr, nullptr},  // unknown letters
      {{"-"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-ver"}, 255, 0, 5, false, '=', false, nullptr, nullptr},  // three meaningless letters
      {{"--verbose", "--VER", "--"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      // The q rule: a following character other than the eleven letters is the special one.
      {{"-q"}, 255, 0, 5, true, '=', false, nullptr, nullptr},
      {{"-q", "-a"}, 255, 0, 5, true, '=', true, nullptr, nullptr},
      {{"-qa"}, 255, 0, 5, true, 'a', false, nullptr, nullptr},
      {{"-Q%"}, 255, 0, 5, true, '%', false, nullptr, nullptr},
      {{"-q?"}, 255, 0, 5, true, '?', false, nullptr, nullptr},
      {{"-qt"}, 255, 0, 5, true, 't', false, nullptr, nullptr},
      {{"-qn"}, 255, 0, 3, true, '=', false, nullptr, nullptr},
      {{"-qk"}, 1, 0, 5, true, '=', false, nullptr, nullptr},
      {{"-qq"}, 255, 0, 5, true, 'q', false, nullptr, nullptr},
      {{"-qqk"}, 1, 0, 5, true, 'q', false, nullptr, nullptr},
      // Paths: the first is the input, the second the output and the end of the scan (a path
      // after it ends the run: MoreThanTwoPathsEndTheRun).
      {{"in"}, 255, 0, 5, false, '=', false, "in", nullptr},
      {{"in", "out", "-k"}, 255, 0, 5, false, '=', false, "in", "out"},
      {{"-k", "in", "-W", "out"}, 1, 2, 5, false, '=', false, "in", "out"},
      {{""}, 255, 0, 5, false, '=', false, "", nullptr},  // an empty argument is a path
  };
  if (slashStartsOptions()) {
    // '/' starts an option as '-' does, in both places.
    cases.push_back({{"/k", "/-W"}, 1, 0, 5, false, '=', false, nullptr, nullptr});
    // The q rule holds after '/' too: the a is the special character, so allDecodes stays false
    // and "in" is still the input.
    cases.push_back({{"/qa", "in"}, 255, 0, 5, true, 'a', false, "in", nullptr});
    // An option character alone, an unknown word and two option characters with nothing after them
    // are all passed over without an effect.
    cases.push_back({{"/", "//verbose", "-/"}, 255, 0, 5, false, '=', false, nullptr, nullptr});
  } else {
    // Only '-' starts an option: absolute paths are paths.
    cases.push_back({{"/tmp/in.txt", "/tmp/out.txt"}, 255, 0, 5, false, '=', false,
                     "/tmp/in.txt", "/tmp/out.txt"});
    // Here '/' is no second option character, so this is a run of letters without a meaning and
    // not the word that prints the version.
    cases.push_back({{"-/ver"}, 255, 0, 5, false, '=', false, nullptr, nullptr});
  }
  if (kHasClipboard) {
    // 'c' clears 'a' and keeps it clear; the first path then ends the scan.
    cases.push_back({{"-c", "-a", "file", "-k"}, 255, 0, 5, false, '=', false, nullptr, nullptr,
                     true});
    // The other order: a is already set when c clears it.
    cases.push_back({{"-a", "-c"}, 255, 0, 5, false, '=', false, nullptr, nullptr, true});
    // Reading goes on after c within the same word, so k still sets the input page.
    cases.push_back({{"-ack"}, 1, 0, 5, false, '=', false, nullptr, nullptr, true});
    // A path read before the c is kept as the input. The one after it only ends the scan and is
    // not stored, so outputPath stays null.
    cases.push_back({{"in", "-c", "out"}, 255, 0, 5, false, '=', false, "in", nullptr, true});
  } else {
    // No clipboard channel: 'c' means nothing, so 'a' stays and paths count.
    cases.push_back({{"-c", "-a", "file", "-k"}, 1, 0, 5, false, '=', true, "file", nullptr});
  }
  for (const ScanCase& c : cases) {
    std::string label;
    // The brackets make an empty argument visible, as "[]", in the trace of a failure.
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    Scan scan(c.args);
    // scan stays alive to the end of the loop body, which the path comparisons below rely on.
    const Options options = scan.parse();
    // The cases give the pages as table indices, 255 for a page to be detected.
    EXPECT_EQ(options.inputPage ? static_cast<int>(*options.inputPage) : 255, c.inputCode);
    EXPECT_EQ(static_cast<int>(options.outputPage), c.outputCode);
    EXPECT_EQ(options.triedCount, c.triedCount);
    EXPECT_EQ(options.qpDecode, c.qpDecode);
    EXPECT_EQ(options.qpChar, static_cast<unsigned char>(c.qpChar));
    EXPECT_EQ(options.allDecodes, c.allDecodes);
    EXPECT_EQ(options.useClipboard, c.useClipboard);
    EXPECT_EQ(text(options.inputPath), text(c.inputPath));
    EXPECT_EQ(text(options.outputPath), text(c.outputPath));
    // Holds for "-qt" as well, where t is the special character and not the option that asks for a
    // transfile.
    EXPECT_FALSE(options.translationMap.has_value());
  }
}

// A shell pattern that matched three files would otherwise have the second one overwritten by
// the first one's text and the rest ignored.
TEST(CommandLine, MoreThanTwoPathsEndTheRun) {
  const std::string expected =
      "glifon: more than two paths; to convert many files in place use --in-place FILE...\n";
  // Options between the paths do not count as paths, and words after the second path are still
  // looked through for a third. An empty argument counts as one, as the last row shows.
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b", "c"},
      {"a", "b", "c", "d", "e"},
      {"-k", "in", "out", "-W", "c"},
      {"in", "out", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    Scan scan(args);
    try {
      scan.parse();
      // Reached only if parse() returns; the failure is recorded and the loop goes on with the
      // next row.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, 1);
      EXPECT_EQ(failure.message, expected);
      EXPECT_EQ(failure.standardOutput, "");
    }
  }
}

// With --in-place or --list the paths are gathered in files, in the order given, instead of in the
// input and output pair.
TEST(CommandLine, BatchOptions) {
  struct BatchCase {
    std::vector<std::string> args;
    bool inPlace;
    bool list;
    std::vector<std::string> files;
    std::string backup;  // "(none)" when not set
    // 0 stands for no --jobs given; given values go from 1 to 256.
    unsigned jobs;
  };
  // A bare --backup means the suffix "~" and does not take the next word, so in the third row "c"
  // remains a file. With --list a lone "-" is kept among the files, whereas in a plain scan it is
  // an option without letters.
  const std::vector<BatchCase> cases = {
      {{"--in-place", "a"}, true, false, {"a"}, "(none)", 0},
      // The option may stand anywhere, and the scan goes past the second path.
      {{"a", "b", "c", "--in-place"}, true, false, {"a", "b", "c"}, "(none)", 0},
      {{"a", "--in-place", "-k", "b", "--backup", "c"}, true, false, {"a", "b", "c"}, "~", 0},
      {{"--in-place", "--backup=.orig", "--jobs=3", "x"}, true, false, {"x"}, ".orig", 3},
      {{"--list"}, false, true, {}, "(none)", 0},
      {{"--list", "a", "-", "b"}, false, true, {"a", "-", "b"}, "(none)", 0},
      {{"--jobs=256", "--list", "a"}, false, true, {"a"}, "(none)", 256},
  };
  for (const BatchCase& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    Scan scan(c.args);
    const Options options = scan.parse();
    EXPECT_EQ(options.inPlace, c.inPlace);
    EXPECT_EQ(options.list, c.list);
    // Turns each entry into a std::string, so that contents are compared.
    std::vector<std::string> files(options.files.begin(), options.files.end());
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(options.backupSuffix.value_or("(none)"), c.backup);
    EXPECT_EQ(options.jobs, c.jobs);
    // Must stay null even when a single file is given.
    EXPECT_EQ(options.inputPath, nullptr);
    EXPECT_EQ(options.outputPath, nullptr);
  }
}

// A temporary Scan is enough here: it lives to the end of the full expression, and only the
// detector is read from the Options. The last --detect wins.
TEST(CommandLine, DetectorChoice) {
  EXPECT_EQ(Scan({"--list"}).parse().detector, DetectorChoice::kFrequency);
  EXPECT_EQ(Scan({"--list", "--detect=model"}).parse().detector, DetectorChoice::kModel);
  EXPECT_EQ(Scan({"--detect=model", "--detect=frequency", "--list"}).parse().detector,
            DetectorChoice::kFrequency);
}

TEST(CommandLine, BatchOptionsThatEndTheRun) {
  // Each pair is a command line and the whole message. The clashes are tried in both orders and
  // with the letter inside a run ("-ka", "-kc"), so they can not depend on which option comes
  // first. The -c rows are not tied to kHasClipboard: the refusal is expected in every build. For
  // --jobs both neighbours of the range, 0 and 257, are refused, as are an empty value, trailing
  // characters, and twenty digits that exceed 64 bits, which must not wrap into the range.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--in-place", "-a", "f"}, "glifon: -a and -c can not be used with --in-place\n"},
      {{"-c", "--in-place", "f"}, "glifon: -a and -c can not be used with --in-place\n"},
      {{"--in-place", "-ka", "f"}, "glifon: -a and -c can not be used with --in-place\n"},
      {{"--in-place"}, "glifon: --in-place needs a FILE\n"},
      {{"--in-place", "--list", "f"}, "glifon: --in-place and --list can not be used together\n"},
      {{"--list", "-c", "f"}, "glifon: -c can not be used with --list\n"},
      {{"-c", "--list"}, "glifon: -c can not be used with --list\n"},
      {{"-kc", "--list"}, "glifon: -c can not be used with --list\n"},
      {{"--backup", "a"}, "glifon: --backup needs --in-place\n"},
      {{"--in-place", "--backup=", "a"}, "glifon: --backup= needs a suffix\n"},
      {{"--in-place", "--jobs=0", "a"}, "glifon: --jobs needs a number from 1 to 256\n"},
      {{"--in-place", "--jobs=257", "a"}, "glifon: --jobs needs a number from 1 to 256\n"},
      {{"--in-place", "--jobs=", "a"}, "glifon: --jobs needs a number from 1 to 256\n"},
      {{"--in-place", "--jobs=2x", "a"}, "glifon: --jobs needs a number from 1 to 256\n"},
      {{"--list", "--detect=bogus", "a"}, "Unknown detector \"bogus\"\nKnown detectors: frequency, model\n"},
      {{"--list", "--jobs=99999999999999999999", "a"},
       "glifon: --jobs needs a number from 1 to 256\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Scan scan(c.first);
    try {
      scan.parse();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, 1);
      EXPECT_EQ(failure.message, c.second);
    }
  }
}

// Compares addresses, not contents: Options keeps no copies, so the caller's argv has to live as
// long as the paths are used. Index 0 is the program name.
TEST(CommandLine, PathsPointIntoTheArguments) {
  Scan scan({"in", "out"});
  const Options options = scan.parse();
  EXPECT_EQ(options.inputPath, scan.argv[1]);
  EXPECT_EQ(options.outputPath, scan.argv[2]);
}

TEST(CommandLine, TextsThatEndTheRun) {
  struct EndCase {
    std::vector<std::string> args;
    int status;
    std::string standardError;
    std::string standardOutput;
  };
  // Taken from the functions themselves, because this test is about which text goes to which
  // stream with which status; their wording is checked in TheTextsAreThoseUsersSee.
  const std::string usage = usageText();
  const std::string version = versionText();
  // --ver and --version carry the same text, but the first goes to standard error with status 1
  // and the second to standard output with status 0; -? and --help differ in the same way. A '?'
  // also works after other letters, as in "-k?", though not right after q, which takes it as its
  // special character.
  std::vector<EndCase> cases = {
      {{"-?"}, 1, usage, ""},
      {{"-k?"}, 1, usage, ""},
      {{"--ver"}, 1, version, ""},
      {{"--url"}, 1, locationsText(), ""},
      {{"-t"}, 1, "Transfile not defined\n", ""},
      {{"-a", "-t"}, 1, "Transfile not defined\n", ""},
      {{"in", "--ver"}, 1, version, ""},
      {{"--help"}, 0, "", helpText()},
      {{"--version"}, 0, "", version},
  };
  if (slashStartsOptions()) {
    for (const char* arg : {"/?", "/k?"}) cases.push_back({{arg}, 1, usage, ""});
    // A word may begin with any two option characters, mixed or alike.
    for (const char* arg : {"-/ver", "/-ver", "//ver"}) cases.push_back({{arg}, 1, version, ""});
    cases.push_back({{"//url"}, 1, locationsText(), ""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Scan scan(c.args);
    Failure failure;
    // No row expects -1, so a scan that returns without throwing fails the status comparison
    // below.
    failure.status = -1;
    try {
      scan.parse();
    } catch (const Failure& f) {
      // Copied out of the handler so that the same comparisons run whether or not something was
      // thrown.
      failure = f;
    }
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, c.standardError);
    EXPECT_EQ(failure.standardOutput, c.standardOutput);
    // The texts travel in the Failure alone; nothing may be written through Messages as well.
    EXPECT_EQ(scan.messages.text(), "");
  }
}

TEST(CommandLine, TheDetectorAndWhetherAPageIsNamed) {
  const struct {
    std::vector<std::string> args;
    DetectorChoice detector;
    // Tells an explicit --detect=frequency from no option at all, as both leave the detector at
    // kFrequency.
    bool detectorNamed;
    // Does the same for the output page, where -D gives the page that is also the default.
    bool outputNamed;
  } cases[] = {
      {{}, DetectorChoice::kFrequency, false, false},
      {{"--detect=model"}, DetectorChoice::kModel, true, false},
      {{"--detect=frequency"}, DetectorChoice::kFrequency, true, false},
      {{"--detect=frequency", "--detect=model"}, DetectorChoice::kModel, true, false},
      {{"--detect=model", "--detect=frequency"}, DetectorChoice::kFrequency, true, false},
      // Each output letter names the page, the default's D included; input letters do not.
      {{"-D"}, DetectorChoice::kFrequency, false, true},
      {{"-kK"}, DetectorChoice::kFrequency, false, true},
      {{"-kwdim"}, DetectorChoice::kFrequency, false, false},
      {{"-n", "--detect=model", "-W"}, DetectorChoice::kModel, true, true},
      // Not read after the second path.
      {{"in", "out", "--detect=model", "-K"}, DetectorChoice::kFrequency, false, false},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    Scan scan(c.args);
    const Options options = scan.parse();
    EXPECT_EQ(options.detector, c.detector);
    EXPECT_EQ(options.detectorNamed, c.detectorNamed);
    EXPECT_EQ(options.outputNamed, c.outputNamed);
  }
}

TEST(CommandLine, AnUnknownDetectorEndsTheRun) {
  // Detector names must match exactly, case included, unlike the names of code pages. A word
  // without '=' is treated as one with an empty name and not ignored.
  for (const char* word : {"--detect=", "--detect", "--detect=Model", "--detect=models"}) {
    SCOPED_TRACE(word);
    Scan scan({word});
    try {
      scan.parse();
      ADD_FAILURE() << "the scan went on";
    } catch (const Failure& failure) {
      // The name is what follows the '=': "Model" for "--detect=Model". The bare "--detect" has
      // none, and the test keeps a null pointer away from std::string by using "" there.
      const std::string name = std::strchr(word, '=') ? std::strchr(word, '=') + 1 : "";
      EXPECT_EQ(failure.status, 1);
      EXPECT_EQ(failure.message,
                "Unknown detector \"" + name + "\"\nKnown detectors: frequency, model\n");
      EXPECT_EQ(failure.standardOutput, "");
    }
  }
}

// The page options: the letter U, --to=NAME and --from=NAME with every name, in any case;
// the later of a letter and a word wins.
TEST(CommandLine, PageLettersAndWords) {
  const std::string none = "(none)";
  // Expected pages are given by report name, which shows that similar names can be different
  // pages: "cp866" and "866" (ibm866), the letter K (koi8) and "KOI8R" (koi8-r), "iso8859-5" and
  // "iso88595" (iso-8859-5). In "-qkU" the k is not taken by q, so qpChar stays '=' and both page
  // letters count.
  const struct {
    std::vector<std::string> args;
    std::string input;   // report name of inputPage, or "(none)"
    std::string output;  // report name of outputPage
    bool outputNamed;
    const char* inputPath;
    char qpChar;
  } cases[] = {
      {{}, none, "cp866", false, nullptr, '='},
      {{"-U"}, none, "utf-8", true, nullptr, '='},
      {{"-D"}, none, "cp866", true, nullptr, '='},
      {{"-kU"}, "koi8", "utf-8", true, nullptr, '='},
      {{"-UK"}, none, "koi8", true, nullptr, '='},
      {{"-K", "--to=utf-8"}, none, "utf-8", true, nullptr, '='},
      {{"--to=utf-8", "-K"}, none, "koi8", true, nullptr, '='},
      {{"--to=UTF8"}, none, "utf-8", true, nullptr, '='},
      {{"--to=cp866"}, none, "cp866", true, nullptr, '='},
      {{"--to=Windows-1251"}, none, "windows-1251", true, nullptr, '='},
      {{"--to=win1251"}, none, "windows-1251", true, nullptr, '='},
      {{"--to=866"}, none, "ibm866", true, nullptr, '='},
      {{"--to=KOI8R"}, none, "koi8-r", true, nullptr, '='},
      {{"--to=iso_8859-5"}, none, "iso-8859-5", true, nullptr, '='},
      {{"--to=iso88595"}, none, "iso-8859-5", true, nullptr, '='},
      {{"--to=X-Mac-Cyrillic"}, none, "maccyrillic", true, nullptr, '='},
      {{"--to=mac"}, none, "mac", true, nullptr, '='},
      {{"--from=utf-8"}, "utf-8", "cp866", false, nullptr, '='},
      {{"--from=iso8859-5"}, "iso8859-5", "cp866", false, nullptr, '='},
      {{"--from=maccyrillic"}, "maccyrillic", "cp866", false, nullptr, '='},
      {{"-k", "--from=windows-1251"}, "windows-1251", "cp866", false, nullptr, '='},
      {{"--from=windows-1251", "-k"}, "koi8", "cp866", false, nullptr, '='},
      {{"--from=utf8", "in"}, "utf-8", "cp866", false, "in", '='},
      // u is a letter without a meaning; the q rule keeps its list, so U after q is the
      // special character.
      {{"-url"}, none, "cp866", false, nullptr, '='},
      {{"-u"}, none, "cp866", false, nullptr, '='},
      {{"-qU"}, none, "cp866", false, nullptr, 'U'},
      {{"-qkU"}, "koi8", "utf-8", true, nullptr, '='},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    Scan scan(c.args);
    const Options options = scan.parse();
    // inputPage is dereferenced only when set; a page still to be detected compares as "(none)".
    EXPECT_EQ(options.inputPage ? std::string(reportName(*options.inputPage)) : none, c.input);
    EXPECT_EQ(reportName(options.outputPage), c.output);
    // Stays false for --from, which names only the input.
    EXPECT_EQ(options.outputNamed, c.outputNamed);
    EXPECT_EQ(text(options.inputPath), text(c.inputPath));
    EXPECT_EQ(options.qpChar, c.qpChar);
  }
}

TEST(CommandLine, PageWordsWithoutAKnownNameEndTheRun) {
  // Built from knownPageNames(), so a page added there needs no change here. The name in the first
  // line of the message is repeated as the user typed it.
  const std::string known = "Known code pages: " + knownPageNames() + "\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--to=utf-16"}, "Unknown code page \"utf-16\"\n" + known},
      {{"--from=KOI8-U", "in"}, "Unknown code page \"KOI8-U\"\n" + known},
      {{"--to="}, "Unknown code page \"\"\n" + known},
      {{"-U", "--from=u"}, "Unknown code page \"u\"\n" + known},
      // Without "=NAME" the next argument is not taken as the name.
      {{"--to", "utf-8"}, "Option --to needs a code page: --to=NAME\n" + known},
      {{"--from", "utf-8"}, "Option --from needs a code page: --from=NAME\n" + known},
      {{"in", "--to"}, "Option --to needs a code page: --to=NAME\n" + known},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    Scan scan(c.args);
    Failure failure;
    failure.status = -1;
    try {
      scan.parse();
    } catch (const Failure& f) {
      failure = f;
    }
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.standardOutput, "");
  }
  // Words that only begin like them are other words, ignored as before.
  for (const char* word : {"--top", "--fromage", "--To=utf-8", "--tox=1"}) {
    // The option word has to match whole and in lower case: "--To=utf-8" is ignored although the
    // name after it is known.
    SCOPED_TRACE(word);
    Scan scan({word});
    const Options options = scan.parse();
    // Checked instead of the page, which would look right if a word had named the default.
    EXPECT_FALSE(options.outputNamed);
    EXPECT_FALSE(options.inputPage.has_value());
  }
}

TEST(CommandLine, HelpIsTheUsageWithThePosixClipboard) {
  const std::string usage = usageText();
  const std::string help = helpText();
  // The whole line is compared, with its indent and line end. That usage still contains it is
  // checked first; otherwise a reworded line would let the check that help lacks it pass for
  // nothing.
  const std::string usageLine = "          c - use clipboard as in/out (OS/2 & NT only)\n";
  const std::string helpLines =
      "          c - use clipboard as in/out (NT, OS/2 & POSIX;\n"
      "              on POSIX its UTF-8 text, with no page named)\n";
  EXPECT_NE(usage.find(usageLine), std::string::npos);
  EXPECT_EQ(help.find(usageLine), std::string::npos);
  EXPECT_NE(help.find(helpLines), std::string::npos);
}

TEST(CommandLine, TheTextsAreThoseUsersSee) {
  EXPECT_EQ(versionText(), std::string(versionString) + "\n");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with these words.
  EXPECT_EQ(usageText().rfind(versionText() + "\nUsage: glifon ", 0), 0u);
  // --help is the usage with UTF-8 added, then the word options; -? keeps its text.
  EXPECT_EQ(helpText().rfind(versionText() + "\nUsage: glifon [-kKwWdDiImMUq[C]nac] ", 0), 0u);
  // The short usage must not mention UTF-8, nor is it searched for the word options, which are
  // required only of the help.
  EXPECT_EQ(usageText().find("utf-8"), std::string::npos);
  for (const char* word : {"--in-place", "--backup", "--jobs=", "--list"}) {
    EXPECT_NE(helpText().find(word), std::string::npos) << word;
  }
  EXPECT_EQ(locationsText().rfind(versionText() + "    For latest version check\n", 0), 0u);
}

}  // namespace
}  // namespace glifon
