// A whole run in process: arbitrary option strings over an arbitrary input file, with the
// output in a file of its own or in the input file itself. Whatever the options, the run
// ends with status 0 and an output of the right length, or, when the argument scan ends it
// (a failure, or a text such as the usage), with both files as they were. A desktop's
// clipboard (-c in the POSIX build) is never reached: the fuzzer runs with no display, so such
// a run fails, status 1, and leaves both files as they were too.
//
// Input: a flags byte (bit 0: the output is the input file), option strings separated by
// LF up to the first zero byte (each made to start with '-', so that no path but the two
// files here is read or written), then the text of the input file.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "clipboard/text_clipboard.h"
#include "fuzz_support.h"
#include "base/failure.h"
#include "detect/utf8_census.h"
#include "io/utf8.h"
#include "run/run.h"
#include "tables/page_names.h"

namespace {

const char kUntouched[] = "untouched\n";

int runWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  fuzz::IgnoredMessages messages;
  try {
    return glifon::runProgram(static_cast<int>(args.size()), argv.data(), messages);
  } catch (const glifon::Failure& failure) {
    return failure.status;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::quietStandardStreams();
  // A transfile the options can name: "-t" followed by "-tf".
  const std::string& dir = fuzz::scratchDir();
  fuzz::writeFile(dir + "/-tf", "abc\nxyz\n");
  setenv("GLIFONPATH", dir.c_str(), 1);
  // No desktop's clipboard is asked or changed.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool sameFile = (data[0] & 1) != 0;
  const char* begin = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  const char* zero = static_cast<const char*>(std::memchr(begin, 0, size - 1));
  const char* textBegin = zero != nullptr ? zero + 1 : end;
  if (zero == nullptr) zero = end;

  std::vector<std::string> args = {"glifon"};
  for (const char* p = begin; p < zero;) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(zero - p)));
    if (lf == nullptr) lf = zero;
    std::string option(p, lf);
    if (option.empty() || option[0] != '-') option.insert(0, "-");
    args.push_back(option);
    p = lf + 1;
  }
  if (args.size() > 17) return 0;
  // Many files at once takes both paths as files to convert in place, or only lists them:
  // not the one conversion checked here (tests/e2e/batch_test.cpp covers it).
  for (const std::string& arg : args) {
    if (arg == "--in-place" || arg == "--list") return 0;
  }
  const std::string text(textBegin, end);
  const std::string in = fuzz::scratchDir() + "/in.txt";
  const std::string out = sameFile ? in : fuzz::scratchDir() + "/out.txt";
  fuzz::writeFile(in, text);
  if (!sameFile) fuzz::writeFile(out, kUntouched);
  args.push_back(in);
  args.push_back(out);

  // What the scan makes of the same arguments tells what to expect of the output.
  bool scanEnds = false;
  int scanStatus = 0;
  glifon::Options options;
  {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    try {
      fuzz::IgnoredMessages messages;
      options = glifon::parseCommandLine(static_cast<int>(copy.size()), argv.data(), messages);
    } catch (const glifon::Failure& failure) {
      scanEnds = true;
      scanStatus = failure.status;
    }
  }

  const int status = runWith(args);
  FUZZ_CHECK(status == 0 || status == 1);
  if (!scanEnds && options.useClipboard && glifon::openTextClipboard()) {
    // No display, or a page named with -c.
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(fuzz::readFile(in) == text);
    if (!sameFile) FUZZ_CHECK(fuzz::readFile(out) == kUntouched);
    return 0;
  }
  // Here only the scan can end a run early: the files are there and the disk takes them.
  FUZZ_CHECK(scanEnds ? status == scanStatus : status == 0);
  const std::string written = fuzz::readFile(out);
  if (scanEnds) {
    // The scan ends the run before any file is opened.
    FUZZ_CHECK(fuzz::readFile(in) == text);
    if (!sameFile) FUZZ_CHECK(written == kUntouched);
    return 0;
  }
  if (!sameFile) FUZZ_CHECK(fuzz::readFile(in) == text);
  // The scan may have taken a file as a transfile name; then the run wrote elsewhere.
  if (options.inputPath == nullptr || options.outputPath == nullptr) return 0;
  const fuzz::SpoolModel model =
      fuzz::modelSpoolPass(text, !options.useClipboard, options.qpDecode, options.qpChar);
  if (options.translationMap) {
    std::string expected = model.spooled;
    for (char& c : expected) {
      c = static_cast<char>((*options.translationMap)[static_cast<unsigned char>(c)]);
    }
    FUZZ_CHECK(written == expected);
    return 0;
  }
  // UTF-8 (named, or taken as what the census makes of the text) and the standard pages are
  // read and written as characters: the length may change. UTF-8 output is valid UTF-8.
  bool asCharacters = !glifon::isOwnPage(options.outputPage) ||
                      (options.inputPage && !glifon::isOwnPage(*options.inputPage));
  // The second detector's readings undo UTF-8 mojibake too, which changes the length.
  if (options.detector == glifon::DetectorChoice::kModel && !options.inputPage) {
    asCharacters = true;
  }
  if (!options.inputPage) {
    glifon::Utf8Census census;
    census.feed(model.spooled);
    asCharacters = census.finish() || asCharacters;
  }
  if (options.outputPage == glifon::CodePage::utf8) {
    struct Validity {
      bool valid = true;
      void ascii(const unsigned char*, std::size_t) {}
      void character(char32_t) {}
      void invalid() { valid = false; }
    } validity;
    glifon::Utf8Decoder decoder;
    decoder.decode(reinterpret_cast<const unsigned char*>(written.data()), written.size(),
                   validity);
    decoder.finish(validity);
    FUZZ_CHECK(validity.valid);
  }
  if (asCharacters) return 0;
  if (!options.allDecodes) {
    // Every decode and output map is a permutation of the upper half: the length stays.
    FUZZ_CHECK(written.size() == model.spooled.size());
  } else {
    FUZZ_CHECK(written.size() >= model.spooled.size());
  }
  return 0;
}
