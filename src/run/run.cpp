// The run order: read the command line, spool the whole input (counting its upper-half
// bytes), close the input, and only then open the output and write the text through the
// chosen decode or the transfile. Because the input is closed before the output is opened,
// input and output may name the same file, and a run that fails before the output is opened
// leaves an existing output file as it was.
//
// Where the text goes, and whether a large input file may be read a second time instead of
// being copied (input_replay.h), is decided once before the first pass (run_plan.h), and so
// which TextSource the output passes read (text_source.h). The output is a ByteSink chosen in
// openOutput (io/byte_sink.h). An existing output file is written so that it holds its old
// text or the complete new one at every moment (file_rewrite.h). With the page named and
// standard output as the target, the first pass reads nothing and the one output pass reads
// the input straight into the output (direct_input.h).
//
// A desktop's clipboard (the POSIX build's) is a text clipboard: its UTF-8 text is read whole,
// mended in memory and handed back whole (text_clipboard_run.h), with none of the steps above.
//
// Failures are thrown as values (base/failure.h) and printed by main(); nothing here writes
// to standard error but through messages.

#include "run/run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "base/failure.h"
#include "cli/command_line.h"
#include "clipboard/clipboard_channel.h"
#include "clipboard/text_clipboard.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/model_seam.h"
#include "io/byte_channel.h"
#include "io/byte_sink.h"
#include "io/spool_file.h"
#include "io/stream_sink.h"
#include "platform/file_identity.h"
#include "platform/interrupts.h"
#include "platform/terminal.h"
#include "platform/standard_descriptors.h"
#include "platform/test_seam.h"
#include "run/batch.h"
#include "platform/utf8_terminal.h"
#include "run/detection_run.h"
#include "run/direct_input.h"
#include "run/file_rewrite.h"
#include "run/input_replay.h"
#include "run/parallel_reading.h"
#include "run/passes.h"
#include "run/reading_output.h"
#include "run/run_plan.h"
#include "run/text_clipboard_run.h"

namespace glifon {
namespace {

const char kTerminalHint[] =
    "glifon: reading standard input (end it with Ctrl-D); glifon --help for help\n";

struct RunState {
  StandardDescriptors descriptors;
  Options options;
  RunPlan plan;
  InputChannel input;
  // Where the text goes (one sink per output form, chosen in openOutput), and the channel
  // that buffers it on its way there.
  std::unique_ptr<ByteSink> sink;
  StreamSink* stream = nullptr;  // the sink when it is a stream
  // Before the sink when the text is not written one byte for one byte (UTF-8 on either
  // side, a standard page on either side); the channel then writes to it.
  std::unique_ptr<OutputStage> stage;
  OutputChannel output;
  FileRewrite rewrite;
  ClipboardState clipboard;
  Histogram histogram;
  SpoolFile spool;
  SpoolCopy copy{spool};
  InputReplay replay;
  DirectInput direct;
  // The one the output passes read: copy, replay or direct, chosen before the first pass.
  TextSource* text = nullptr;
};

[[noreturn]] void failStandardStream(const char* message) {
  fail(message + errorLine(EBADF));
}

void openInput(RunState& run) {
  if (run.options.useClipboard) {
    openClipboardInput(run.clipboard, run.input);
    return;
  }
  if (run.options.inputPath == nullptr) {
    // A standard input that was closed reads as the null device would: fail as cat does.
    if (run.descriptors.inputClosed) failStandardStream("Can not read standard input\n");
    run.input.openStream(stdin, nullptr);
    widenPipe(stdin);
    return;
  }
  errno = 0;
  std::FILE* file = std::fopen(run.options.inputPath, "rb");
  if (file == nullptr) {
    const int error = errno;
    fail(std::string("Can not open input file ") + run.options.inputPath + "\n" +
         errorLine(error));
  }
  run.input.openStream(file, run.options.inputPath);
  widenPipe(file);
}

void closeInput(RunState& run) {
  if (run.text->readsInputAgain()) return;
  std::FILE* stream = run.input.stream();
  if (stream != nullptr && stream != stdin) std::fclose(stream);
}

[[noreturn]] void failCreatingOutput(const char* path, int error) {
  fail(std::string("Error creating output file ") + path + "\n" + errorLine(error));
}

// The channel writes to the sink, or to the output stage before it.
void openChannel(RunState& run, bool withStage) {
  if (withStage) {
    run.stage = std::make_unique<OutputStage>(*run.sink);
    run.output.open(*run.stage);
  } else {
    run.output.open(*run.sink);
  }
}

void openStreamSink(RunState& run, std::FILE* file, const char* path, bool withStage) {
  auto sink = std::make_unique<StreamSink>(file, path);
  run.stream = sink.get();
  run.sink = std::move(sink);
  openChannel(run, withStage);
}

void openOutput(RunState& run, bool withStage) {
  const char* const path = run.options.outputPath;
  switch (run.plan.output) {
    case OutputTarget::kClipboard:
      run.sink = std::make_unique<ClipboardSink>(run.clipboard);
      openChannel(run, withStage);
      return;
    case OutputTarget::kStandardOutput:
      if (run.descriptors.outputClosed) failStandardStream("Error writing standard output\n");
      openStreamSink(run, stdout, nullptr, withStage);
      return;
    case OutputTarget::kNewFile: {
      errno = 0;
      std::FILE* file = std::fopen(path, "wb");
      if (file == nullptr) failCreatingOutput(path, errno);
      openStreamSink(run, file, path, withStage);
      return;
    }
    case OutputTarget::kExistingFile:
    case OutputTarget::kInputFile: {
      FileRewrite::OpenFailure failure;
      std::FILE* file = run.rewrite.start(path, run.plan.output, &failure);
      if (file == nullptr) {
        if (failure == FileRewrite::OpenFailure::kOutput) failCreatingOutput(path, errno);
        fail(prefixedErrorLine("Error creating tmpfile", errno));
      }
      openStreamSink(run, file, path, withStage);
      return;
    }
  }
}

void closeOutput(RunState& run) {
  run.output.finish();
  // A file converted in place whose text would not change keeps its time stamps too.
  if (run.options.inPlace && run.rewrite.unchanged()) {
    run.rewrite.abandon();
    return;
  }
  if (run.options.inPlace && run.options.backupSuffix) {
    const std::string backup = run.options.outputPath + *run.options.backupSuffix;
    if (!run.rewrite.backUp(backup)) {
      const int error = errno;
      fail("Can not write backup file " + backup + "\n" + errorLine(error));
    }
  }
  std::string kept;
  if (!run.rewrite.commit(&kept)) {
    const int error = errno;
    std::string message = std::string("Error writing output file ") + run.options.outputPath +
                          "\n" + errorLine(error);
    if (!kept.empty()) message += "The converted text is in " + kept + "\n";
    fail(std::move(message));
  }
}

SpoolSettings spoolSettingsFor(const Options& options) {
  SpoolSettings settings;
  settings.normaliseLineEnds = !options.useClipboard;
  settings.qpDecode = options.qpDecode;
  settings.qpChar = options.qpChar;
  // The jobs of a batch already keep the processors busy.
  settings.readHelpers = options.inPlace ? 0 : kReadHelpers;
  settings.countBytes = !options.inputPage && !options.translationMap;
  return settings;
}

DetectionSettings detectionSettingsFor(const Options& options, bool inputIsUtf8) {
  DetectionSettings settings;
  settings.inputPage = options.inputPage;
  settings.inputIsUtf8 = inputIsUtf8 || options.inputPage == CodePage::utf8;
  settings.outputPage = options.outputPage;
  settings.allDecodes = options.allDecodes;
  settings.detect.triedCount = options.triedCount;
  settings.detect.bestRatingOnly = true;
  return settings;
}

ModelRunSettings modelRunSettingsFor(const Options& options) {
  ModelRunSettings settings;
  settings.outputPage = options.outputPage;
  settings.allReadings = options.allDecodes;
  settings.threePages = options.triedCount == 3;
  settings.explain = options.explain;
  return settings;
}

// The clipboard's text is UTF-8 both ways, and the second detector is the default for its
// short snippets.
TextClipboardSettings textClipboardSettingsFor(const Options& options) {
  if (options.inputPage || options.outputNamed) fail(kNoPageForTextClipboard);
  TextClipboardSettings settings;
  settings.byModel = !options.detectorNamed || options.detector == DetectorChoice::kModel;
  settings.triedCount = options.triedCount;
  settings.qpDecode = options.qpDecode;
  settings.qpChar = options.qpChar;
  settings.translation = options.translationMap;
  return settings;
}

}  // namespace

int runProgram(int argc, char** argv, Messages& messages) {
  // Before any file is opened, so that none of them can take the number of a standard one.
  const StandardDescriptors descriptors = reopenClosedStandardDescriptors();
  guardInterrupts();
  const Options options = [&] {
    try {
      return parseCommandLine(argc, argv, messages);
    } catch (const Failure& failure) {
      // A text asked for on standard output (--help, --version) has nowhere to go there.
      if (descriptors.outputClosed && !failure.standardOutput.empty()) {
        failStandardStream("Error writing standard output\n");
      }
      throw;
    }
  }();
  if (options.useClipboard) {
    if (const std::unique_ptr<TextClipboard> clipboard = openTextClipboard()) {
      runTextClipboard(textClipboardSettingsFor(options), *clipboard, messages);
      return 0;
    }
  }
  if (options.inPlace) return runInPlace(options, descriptors, messages);
  // A user who typed "glifon" alone (or "glifon -h", or "glifon --list") would otherwise
  // look at a silent terminal.
  const bool readsStandardInput = options.list ? options.files.empty()
                                               : options.inputPath == nullptr;
  if (readsStandardInput && !options.useClipboard && !descriptors.inputClosed &&
      standardInputIsTerminal()) {
    messages.write(kTerminalHint);
  }
  if (options.list) return runList(options, descriptors, messages);
  return runConversion(options, descriptors, messages);
}

int runConversion(const Options& options, const StandardDescriptors& descriptors,
                  Messages& messages) {
  RunState run;
  run.descriptors = descriptors;
  run.options = options;
  // A terminal whose locale speaks UTF-8 gets UTF-8 when no output page is named; files,
  // pipes, the clipboard and a transfile's bytes get what they always got.
  if (!run.options.outputNamed && !run.options.translationMap && !run.options.useClipboard &&
      run.options.outputPath == nullptr && standardOutputIsUtf8Terminal()) {
    run.options.outputPage = CodePage::utf8;
  }
  openInput(run);
  run.plan = planRun(run.options, run.input.stream());
  resetHistogram(run.histogram);
  run.spool.create();
  const SpoolSettings settings = spoolSettingsFor(run.options);
  // With the page named nothing needs the whole text before it is written: to standard
  // output it goes straight from the input.
  const bool direct = run.plan.output == OutputTarget::kStandardOutput &&
                      (run.options.inputPage || run.options.translationMap) && !seamsActive() &&
                      run.direct.begin(run.input, settings);
  // Decoding escapes costs more than storing their text: such a text is decoded once.
  const bool readAgain = !direct && run.plan.mayReadInputAgain && !settings.qpDecode &&
                         run.replay.begin(run.input, run.spool, settings,
                                          run.plan.output == OutputTarget::kStandardOutput);
  if (direct) {
    run.text = &run.direct;
  } else {
    run.text = readAgain ? static_cast<TextSource*>(&run.replay) : &run.copy;
  }
  // A text copied into the spool is written behind the first pass where helpers may be had.
  if (run.text == &run.copy && settings.readHelpers > 0) run.spool.writeBehind();
  // The detector sees the start of the text only when it asks to.
  // The second detector only when it is asked for and has something to tell.
  const bool byModel = run.options.detector == DetectorChoice::kModel &&
                       !run.options.inputPage && !run.options.translationMap;
  const Detector& detector =
      byModel ? static_cast<const Detector&>(modelDetector()) : letterFrequencyDetector();
  TextSample sample(detector.sampleSize());
  // UTF-8 is looked for before any 8-bit page is rated, unless the input page is named.
  Utf8Census census;
  // The second detector weighs UTF-8 among its own readings.
  const bool lookForUtf8 = !run.options.inputPage && !run.options.translationMap && !byModel;
  run.text->firstPass(run.input, settings, run.histogram,
                      detector.sampleSize() > 0 ? &sample : nullptr,
                      lookForUtf8 ? &census : nullptr);
  const bool inputIsUtf8 = lookForUtf8 && census.finish();
  closeInput(run);
  reachSeamPoint(SeamPoint::kSpoolDone);
  const DetectionSettings detection = detectionSettingsFor(run.options, inputIsUtf8);
  openOutput(run, !run.options.translationMap && needsOutputStage(detection));
  if (seamsActive()) {
    const std::uint64_t length = run.text->length();
    if (run.stream != nullptr) run.stream->markHalfway(length / 2 > 0 ? length / 2 : 1);
  }
  if (run.options.translationMap) {
    translatePass(*run.text, *run.options.translationMap, run.output);
  } else if (byModel) {
    const TextEvidence evidence{run.histogram, sample.view()};
    runModelDetection(modelRunSettingsFor(run.options), evidence, *run.text, run.output,
                      messages);
  } else {
    const TextEvidence evidence{run.histogram, sample.view()};
    runDetection(detection, evidence, detector, *run.text, run.output, messages,
                 run.stage.get());
  }
  closeOutput(run);
  return 0;
}

}  // namespace glifon
