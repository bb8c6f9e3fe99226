// Many files at once. --in-place runs the one-file conversion (run.h) for each file with the
// file as both input and output, which writes it as every rewrite of an existing file is
// written (file_rewrite.h); the files are shared out among jobs (platform/jobs.h), each a
// process of its own where the system has them, and their lines are handed on in the order
// the files were named. --list reads each file once, in blocks, and names its page.

#include "run/batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/model_detector.h"
#include "detect/utf8_census.h"
#include "platform/file_identity.h"
#include "platform/jobs.h"
#include "platform/test_seam.h"
#include "run/detection_run.h"
#include "run/reading_output.h"
#include "run/run.h"

namespace glifon {
namespace {

class CollectedLines final : public Messages {
 public:
  void write(const std::string& text) override { text_ += text; }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// One file converted in place: its status and its lines, prefixed by its name.
JobOutcome convertInPlace(const Options& options, const StandardDescriptors& descriptors,
                          const char* path) {
  CollectedLines lines;
  int status = 0;
  try {
    if (path[0] == '-' && path[1] == '\0') {
      fail("Standard input can not be converted in place\n");
    }
    FileIdentity identity;
    if (identifyPath(path, &identity) && !identity.regular) {
      fail("Not a regular file, left as it is\n");
    }
    Options one = options;
    one.files.clear();
    one.inputPath = path;
    one.outputPath = path;
    status = runConversion(one, descriptors, lines);
  } catch (const Failure& failure) {
    status = failure.status;
    lines.text() += failure.message;
  }
  JobOutcome outcome;
  outcome.status = status;
  outcome.messages = prefixLines(path, lines.text());
  return outcome;
}

// Shows "N of M files" on a terminal once the batch has taken more than a second.
class ProgressCount {
 public:
  ProgressCount(Messages& messages, std::size_t total)
      : messages_(messages), total_(total), start_(std::chrono::steady_clock::now()) {}
  void update(std::size_t ended) {
    if (ended >= total_) return;
    if (!shown_ && !seamProgressAtOnce() &&
        std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) {
      return;
    }
    shown_ = true;
    messages_.progress("glifon: " + std::to_string(ended) + " of " + std::to_string(total_) +
                       " files");
  }
  // Before a line for the user, and at the end.
  void clear() {
    if (shown_) messages_.progress("");
  }
  void restore(std::size_t ended) {
    if (shown_) {
      shown_ = false;
      update(ended);
    }
  }

 private:
  Messages& messages_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

}  // namespace

std::string prefixLines(const std::string& name, const std::string& text) {
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    result += name;
    result += ": ";
    result.append(text, at, end - at);
    at = end;
  }
  if (!result.empty() && result.back() != '\n') result += '\n';
  return result;
}

int runInPlace(const Options& options, const StandardDescriptors& descriptors,
               Messages& messages) {
  const std::vector<const char*>& files = options.files;
  // A file named twice (or by two names) is converted once: a second conversion of its new
  // text would convert it again where the input page is given.
  std::vector<int> sameAs(files.size(), -1);
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> firstNamed;  // device, inode
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileIdentity identity;
    if (!identifyPath(files[i], &identity) || !identity.regular) continue;
    const auto found =
        firstNamed.emplace(std::make_pair(identity.device, identity.inode), static_cast<int>(i));
    if (!found.second) sameAs[i] = found.first->second;
  }
  std::vector<std::size_t> work;  // the files that are converted, in command-line order
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (sameAs[i] < 0) work.push_back(i);
  }

  int status = 0;
  ProgressCount progress(messages, work.size());
  std::size_t shownUpTo = 0;  // files whose lines are out
  std::size_t ended = 0;
  auto showNotes = [&](std::size_t upTo) {
    // The lines of the repeated names that stand before the next converted file.
    for (; shownUpTo < upTo; ++shownUpTo) {
      if (sameAs[shownUpTo] >= 0) {
        messages.write(prefixLines(files[shownUpTo],
                                   std::string("The same file as ") +
                                       files[static_cast<std::size_t>(sameAs[shownUpTo])] +
                                       ", converted once\n"));
      }
    }
  };
  auto done = [&](std::size_t k, const JobOutcome& outcome) {
    const std::size_t index = work[k];
    progress.clear();
    showNotes(index);
    messages.write(outcome.messages);
    if (outcome.signal != 0) {
      messages.write(prefixLines(files[index], "Ended by signal " +
                                                   std::to_string(outcome.signal) + "\n"));
    }
    if (outcome.status != 0) status = 1;
    shownUpTo = index + 1;
    ++ended;
    progress.restore(ended);
  };
  auto job = [&](std::size_t k) {
    return convertInPlace(options, descriptors, files[work[k]]);
  };
  const unsigned width = options.jobs != 0 ? options.jobs : processorCount();
  if (width <= 1 || work.size() <= 1) {
    // One at a time here: the run's own interrupt clean-up covers the file being written.
    for (std::size_t k = 0; k < work.size(); ++k) {
      done(k, job(k));
      progress.update(k + 1);
    }
  } else {
    runJobs(work.size(), width, job, done, [&](std::size_t count) { progress.update(count); });
  }
  progress.clear();
  showNotes(files.size());
  return status;
}

std::string listedName(const Decode& decode) {
  if (decode.kind == DecodeKind::kSpecial) {
    return decode.special < kSpecialTableCount
               ? SpecialTables[static_cast<std::size_t>(decode.special)].name
               : "???";
  }
  // A one-step decode is named by the page it reads; a step that maps as that page's own
  // decode does (iso8859-5's table is its own inverse, so cp866->iso8859-5 reads iso8859-5
  // text) is the same decode.
  if (decode.stepCount == 1) {
    static const std::pair<CodePage, const char*> kNames[] = {
        {CodePage::koi8, "koi8-r"},         {CodePage::cp1251, "windows-1251"},
        {CodePage::cp866, "ibm866"},        {CodePage::iso8859_5, "iso-8859-5"},
        {CodePage::mac, "mac"},
    };
    const HighMap map = decodeMap(decode);
    for (const auto& page : kNames) {
      if (map == decodeMap(pageDecode(page.first))) return page.second;
    }
  }
  std::string name;
  for (int s = 0; s < decode.stepCount; ++s) {
    const DecodeStep& step = decode.steps[static_cast<std::size_t>(s)];
    if (s > 0) name += ", ";
    name += codePageName(ownTableIndex(step.from));
    name += "->";
    name += codePageName(ownTableIndex(step.to));
  }
  return name;
}

namespace {

constexpr std::size_t kListBlock = 64 * 1024;

// What one reading of a file tells about its page.
struct FileCensus {
  std::uint64_t size = 0;
  bool zeroByte = false;
  Histogram histogram;
  Utf8Census utf8;
  // For the second detector: the first block, or where the file has no upper-half byte in it,
  // the block that holds the first one with the end of the block before it.
  std::string sample;
  bool sampleHasUpperHalf = false;
};

void keepSample(FileCensus& census, const unsigned char* data, std::size_t size) {
  if (census.sampleHasUpperHalf) return;
  const char* bytes = reinterpret_cast<const char*>(data);
  const bool upper = std::any_of(data, data + size, [](unsigned char c) { return c >= 0x80; });
  if (census.sample.empty() || upper) {
    std::string before = census.sample.size() > kModelSampleLimit
                             ? census.sample.substr(census.sample.size() - kModelSampleLimit)
                             : census.sample;
    census.sample = census.size == size ? std::string(bytes, size) : before.append(bytes, size);
    census.sampleHasUpperHalf = upper;
  } else {
    census.sample.assign(bytes, size);
  }
}

// The second detector's best reading, named as --list names pages, and its confidence; with
// -n, the one a conversion would write: the best of those through the three pages.
std::string modelPageOfFile(const FileCensus& census, const Options& options) {
  const Reading best = bestReadingOf(census.sample, options.triedCount == 3);
  std::string name = best.name;
  Decode decode;
  if (best.kind == ReadingKind::kCatalogue && parseDecodeName(best.decodeName, &decode)) {
    name = listedName(decode);
  }
  char confidence[32];
  std::snprintf(confidence, sizeof confidence, " (confidence %.2f)", best.confidence);
  return name + confidence;
}

// The name --list gives a file from its census.
std::string pageOfFile(FileCensus& census, const Options& options) {
  if (census.size == 0) return "empty";
  // A text never holds a zero byte; a file that does is no text in any of these pages.
  if (census.zeroByte) return "binary";
  const bool utf8 = census.utf8.finish();
  if (options.detector == DetectorChoice::kModel) return modelPageOfFile(census, options);
  if (!hasUpperHalfBytes(census.histogram)) return "ascii";
  if (utf8) return "utf-8";
  DetectionSettings settings;
  settings.detect.triedCount = options.triedCount;
  settings.detect.bestRatingOnly = true;
  const TextEvidence evidence{census.histogram, {}};
  return listedName(chooseDecodes(settings, evidence, letterFrequencyDetector()).front());
}

}  // namespace

namespace {

// The block's upper-half bytes counted into the census's histogram, and whether it holds a
// zero byte. Every byte goes into one of four tables of counts without a branch, so that a run
// of one letter does not wait on its own count; a block of kListBlock bytes fits 32 bits.
void countBlock(const unsigned char* data, std::size_t size, FileCensus& census) {
  static_assert(kListBlock <= UINT32_MAX, "a block's counts fit 32 bits");
  std::uint32_t counts[4][256] = {};
  std::size_t k = 0;
  for (; k + 4 <= size; k += 4) {
    ++counts[0][data[k]];
    ++counts[1][data[k + 1]];
    ++counts[2][data[k + 2]];
    ++counts[3][data[k + 3]];
  }
  for (; k < size; ++k) ++counts[0][data[k]];
  for (int c = 0x80; c < 0x100; ++c) {
    census.histogram.records[c - 0x80].count +=
        std::int64_t{counts[0][c]} + counts[1][c] + counts[2][c] + counts[3][c];
  }
  if ((counts[0][0] | counts[1][0] | counts[2][0] | counts[3][0]) != 0) census.zeroByte = true;
}

// One file's line for standard output, or its message for standard error (status 1).
JobOutcome listOne(const char* path, const Options& options,
                   const StandardDescriptors& descriptors, std::vector<unsigned char>& block) {
  const bool standardInput = path[0] == '-' && path[1] == '\0';
  std::FILE* file = nullptr;
  std::string problem;
  if (standardInput) {
    if (descriptors.inputClosed) {
      problem = "Can not read standard input\n" + errorLine(EBADF);
    } else {
      file = stdin;
    }
  } else {
    errno = 0;
    file = std::fopen(path, "rb");
    if (file == nullptr) {
      problem = std::string("Can not open input file ") + path + "\n" + errorLine(errno);
    }
  }
  FileCensus census;
  resetHistogram(census.histogram);
  while (file != nullptr) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    census.size += got;
    countBlock(block.data(), got, census);
    if (!census.utf8.decided()) census.utf8.feed(block.data(), got);
    if (options.detector == DetectorChoice::kModel && got > 0) keepSample(census, block.data(), got);
    if (got < block.size()) {
      if (std::ferror(file)) {
        problem = std::string("Error reading input file ") + path + "\n" + errorLine(errno);
      }
      break;
    }
  }
  if (file != nullptr && file != stdin) std::fclose(file);
  JobOutcome outcome;
  if (!problem.empty()) {
    outcome.status = 1;
    outcome.messages = prefixLines(path, problem);
  } else {
    outcome.output = std::string(path) + ": " + pageOfFile(census, options) + "\n";
  }
  return outcome;
}

// Files a job of --list takes at once: a process for each file would cost more than the
// file.
constexpr std::size_t kListChunk = 32;

}  // namespace

int runList(const Options& options, const StandardDescriptors& descriptors,
            Messages& messages) {
  // The lines are all a listing gives: with standard output closed at start-up they would go
  // to the null device that stands in for it. Fail as a conversion to it does, reading nothing.
  if (descriptors.outputClosed) fail("Error writing standard output\n" + errorLine(EBADF));
  std::vector<const char*> files = options.files;
  if (files.empty()) files.push_back("-");
  std::vector<unsigned char> block(kListBlock);
  int status = 0;
  auto done = [&](const JobOutcome& outcome) {
    std::fwrite(outcome.output.data(), 1, outcome.output.size(), stdout);
    if (!outcome.messages.empty()) {
      std::fflush(stdout);  // the lines before it come first on a shared terminal
      messages.write(outcome.messages);
    }
    if (outcome.status != 0) status = 1;
  };
  const unsigned width = options.jobs != 0 ? options.jobs : processorCount();
  const bool readsStandardInput =
      std::any_of(files.begin(), files.end(), [](const char* p) { return std::strcmp(p, "-") == 0; });
  if (width <= 1 || files.size() < 2 * kListChunk || readsStandardInput) {
    for (const char* path : files) done(listOne(path, options, descriptors, block));
  } else {
    // Runs of files in jobs of their own, handed on in order.
    const std::size_t chunks = (files.size() + kListChunk - 1) / kListChunk;
    auto job = [&](std::size_t chunk) {
      JobOutcome all;
      const std::size_t last = std::min(files.size(), (chunk + 1) * kListChunk);
      for (std::size_t i = chunk * kListChunk; i < last; ++i) {
        const JobOutcome one = listOne(files[i], options, descriptors, block);
        all.output += one.output;
        all.messages += one.messages;
        if (one.status != 0) all.status = 1;
      }
      return all;
    };
    runJobs(chunks, width, job,
            [&](std::size_t chunk, const JobOutcome& outcome) {
              done(outcome);
              if (outcome.signal != 0) {
                messages.write(prefixLines(files[chunk * kListChunk],
                                           "Ended by signal " + std::to_string(outcome.signal) +
                                               " (with the files after it in its job)\n"));
              }
            },
            [](std::size_t) {});
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    fail("Error writing standard output\n" + errorLine(errno));
  }
  return status;
}

}  // namespace glifon
