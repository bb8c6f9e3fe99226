#include "run/input_replay.h"

#include <cstdio>
#include <cstring>

#include "base/failure.h"
#include "io/text_kernels.h"
#include "run/pair_counter.h"
#include "run/parallel_reading.h"
#include "run/passes.h"

namespace glifon {
bool InputReplay::begin(InputChannel& in, SpoolFile& spool, const SpoolSettings& settings,
                        bool outputIsStandardOutput, std::uint64_t minimumSize) {
  if (in.stream() == nullptr) return false;  // the clipboard's text
  FileIdentity input;
  if (!identifyStream(in.stream(), &input) || !input.regular) return false;
  const long start = streamOffset(in.stream());
  if (start < 0 || input.size < static_cast<std::uint64_t>(start) ||
      input.size - static_cast<std::uint64_t>(start) < minimumSize) {
    return false;
  }
  // Under a file-size limit that a copy would not fit, copy after all: the run then ends on
  // the spool as it always did, before the output is touched.
  if (fileSizeLimitedBelow(input.size - static_cast<std::uint64_t>(start))) return false;
  if (outputIsStandardOutput) {
    FileIdentity output;
    if (identifyStream(stdout, &output) && sameFile(output, input)) return false;
  }
  mode_ = Mode::kRecording;
  in_ = &in;
  spool_ = &spool;
  settings_ = settings;
  start_ = start;
  length_ = 0;
  parallelBytes_ = 0;
  in.setWatcher(this);
  return true;
}

void InputReplay::firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                            TextSample* sample, Utf8Census* census) {
  // Helpers only share the counting: the blocks are read at once only where they are counted.
  const bool countAgain = settings.readHelpers > 0 && settings.countBytes
                              ? firstPassInParallel(in, settings, histogram, sample, census)
                              : filterInput(in, settings, histogram, nullptr, sample, census);
  spool_->finishWriting();
  length_ = in_->streamBytesRead() + parallelBytes_;
  if (countAgain) {
    // The census turned down a text whose counts it had let go: the input read once more,
    // checked like an output pass, for them alone.
    readAgain();
    filterInput(*in_, settings_, histogram, nullptr, nullptr);
  }
}

// Nothing of the text is kept, so its blocks may be read in any order (parallel_reading.h),
// once the sample, which is the start of the text, is full, and the census, which reads the
// text in order, has decided and the counts are taken from there on: until then the blocks
// are read here one after the other, as filterInput reads them, and the watcher records them
// as ever. A file that changed beneath the blocks read at
// once is read once more from the start, one block after the other, with the counts, the
// census and the records started afresh. Returns filterInput's answer.
bool InputReplay::firstPassInParallel(InputChannel& in, const SpoolSettings& settings,
                                      Histogram& histogram, TextSample* sample,
                                      Utf8Census* census) {
  CountChoice choice(census);
  filterInputHead(in, settings, histogram, sample, choice);
  // Read to its end already when the census never let the counts be taken.
  if (in.streamEnded()) return choice.countsLeftOut();
  const std::uint64_t offset = static_cast<std::uint64_t>(start_) + in.streamBytesRead();
  const ParallelBlocks done = readBlocksInParallel(
      in.stream(), offset, kChannelBufferSize, settings.readHelpers, histogram,
      [this](std::uint64_t fingerprint) {
        spool_->putBytes(reinterpret_cast<const unsigned char*>(&fingerprint), sizeof fingerprint);
      });
  switch (done.outcome) {
    case ParallelBlocks::Outcome::kRead:
      if (done.error != 0) in.failRead(done.error);
      parallelBytes_ = done.bytes;
      return false;
    case ParallelBlocks::Outcome::kNoHelper:
      return filterInput(in, settings, histogram, nullptr, nullptr, census);
    case ParallelBlocks::Outcome::kChanged:
      resetHistogram(histogram);
      if (census != nullptr) *census = Utf8Census();
      if (sample != nullptr) sample->clear();
      spool_->restartWriting();
      in.restartAt(start_);
      return filterInput(in, settings, histogram, nullptr, sample, census);
  }
  return false;
}

void InputReplay::readAgain() {
  mode_ = Mode::kChecking;
  in_->restartAt(start_);
  in_->limitTo(length_);
  spool_->rewind();
  recordsLeft_ = 0;
}

void InputReplay::writeThrough(const ByteTable& table, OutputChannel& output) {
  readAgain();
  writeInputThrough(*in_, settings_, table, output);
}

void InputReplay::blockRead(const unsigned char* data, std::size_t count, std::size_t wanted) {
  if (mode_ == Mode::kRecording) {
    if (count == 0) return;
    const std::uint64_t fingerprint = blockFingerprint(data, count);
    spool_->putBytes(reinterpret_cast<const unsigned char*>(&fingerprint), sizeof fingerprint);
    return;
  }
  if (mode_ != Mode::kChecking) return;
  // Every block of the first reading but the last was whole, and the second reading asks
  // for no more than the first one got; so a short block is a file cut short.
  if (count != wanted || blockFingerprint(data, count) != nextRecord()) failChanged();
}

std::uint64_t InputReplay::nextRecord() {
  if (recordsLeft_ == 0) {
    const std::size_t count = spool_->readBlock(&records_);
    if (count < sizeof(std::uint64_t)) failChanged();
    recordsLeft_ = count / sizeof(std::uint64_t);
  }
  std::uint64_t record;
  std::memcpy(&record, records_, sizeof record);
  records_ += sizeof record;
  --recordsLeft_;
  return record;
}

void InputReplay::failChanged() {
  fail(in_->name() != nullptr
           ? std::string("Input file ") + in_->name() + " changed while it was read\n"
           : std::string("Standard input changed while it was read\n"));
}

}  // namespace glifon
