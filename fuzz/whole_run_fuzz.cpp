// A whole run in process: arbitrary option strings over an arbitrary input file, with the
// output in a file of its own or in the input file itself. Whatever the options, the run
// ends with status 0 and an output of the right length, or, when the argument scan ends it
// (a failure, or a text such as the usage), with both files as they were.
//
// Input: a flags byte (bit 0: the output is the input file), option strings separated by
// LF up to the first zero byte (each made to start with '-', so that no path but the two
// files here is read or written), then the text of the input file.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_support.h"
#include "run/process_exit.h"
#include "run/run.h"

namespace {

const char kUntouched[] = "untouched\n";

int runWith(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  try {
    return glifon::runProgram(static_cast<int>(args.size()), argv.data());
  } catch (const glifon::ProcessExit& exit) {
    return exit.status;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::quietStandardStreams();
  // A transfile the options can name: "-t" followed by "-tf".
  const std::string& dir = fuzz::scratchDir();
  fuzz::writeFile(dir + "/-tf", "abc\nxyz\n");
  setenv("GLIFONPATH", dir.c_str(), 1);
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
      options = glifon::parseCommandLine(static_cast<int>(copy.size()), argv.data());
    } catch (const glifon::ProcessExit& exit) {
      scanEnds = true;
      scanStatus = exit.status;
    }
  }

  const int status = runWith(args);
  FUZZ_CHECK(status == 0 || status == 1);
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
  } else if (!options.allDecodes) {
    // Every decode and output map is a permutation of the upper half: the length stays.
    FUZZ_CHECK(written.size() == model.spooled.size());
  } else {
    FUZZ_CHECK(written.size() >= model.spooled.size());
  }
  return 0;
}
