// The run order: read the command line, spool the whole input (counting its upper-half
// bytes), close the input, and only then open the output and write the text through the
// chosen decode or the transfile. Because the input is closed before the output is opened,
// input and output may name the same file, and a run that fails before the output is opened
// leaves an existing output file as it was.
//
// A large input file may instead be read a second time by the output passes (input_replay.h
// tells how that stays the same program); such a file stays open to the end, and a named
// output is checked against it before it is emptied.
//
// An output that names the input file is written to a new file that takes the old one's
// place only once it is complete (same_file_output.h), so a failure part-way leaves the
// user's text as it was.

#include "run/run.h"

#include <cerrno>
#include <cstdio>

#include "cli/command_line.h"
#include "clipboard/clipboard_channel.h"
#include "detect/decode_catalogue.h"
#include "detect/histogram.h"
#include "platform/file_identity.h"
#include "run/byte_channel.h"
#include "run/detection_run.h"
#include "run/input_replay.h"
#include "run/passes.h"
#include "run/process_exit.h"
#include "run/same_file_output.h"
#include "run/spool_file.h"

namespace glifon {
namespace {

struct RunState {
  Options options;
  InputChannel input;
  OutputChannel output;
  SameFileOutput sameFile;
  ClipboardState clipboard;
  Histogram histogram;
  DecodeCatalogue catalogue;
  SpoolFile spool;
  InputReplay replay;
};

void openInput(RunState& run) {
  if (run.options.useClipboard) {
    openClipboardInput(run.clipboard, run.input);
    return;
  }
  if (run.options.inputPath == nullptr) {
    run.input.openStream(stdin, nullptr);
    return;
  }
  errno = 0;
  std::FILE* file = std::fopen(run.options.inputPath, "rb");
  if (file == nullptr) {
    const int error = errno;
    std::fprintf(stderr, "Can not open input file %s\n", run.options.inputPath);
    writeErrorLine(error);
    endProcess(1);
  }
  run.input.openStream(file, run.options.inputPath);
  run.sameFile.noteInput(file, run.options.outputPath);
}

void closeInput(RunState& run) {
  if (run.replay.active()) return;
  std::FILE* stream = run.input.stream();
  if (stream != nullptr && stream != stdin) std::fclose(stream);
}

[[noreturn]] void failCreatingOutput(const char* path, int error) {
  std::fprintf(stderr, "Error creating output file %s\n", path);
  writeErrorLine(error);
  endProcess(1);
}

void openOutput(RunState& run) {
  if (run.options.useClipboard) {
    openClipboardOutput(run.clipboard, run.output);
    return;
  }
  const char* const path = run.options.outputPath;
  if (path == nullptr) {
    run.output.openStream(stdout, nullptr);
    return;
  }
  // The input's own file is replaced only once its new text is complete. Until then it stays
  // as it was, so the output passes may also read it again.
  if (std::FILE* file = run.sameFile.open(path)) {
    run.output.openStream(file, path);
    return;
  }
  errno = 0;
  if (!run.replay.active()) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) failCreatingOutput(path, errno);
    run.output.openStream(file, path);
    return;
  }
  // The input is still to be read: "wb" would empty it if the output is the same file. So
  // open without emptying and compare; if it is the input (or cannot be told apart from it),
  // read the text into the spool after all, and only then empty the output.
  std::FILE* file = openOutputUntruncated(path);
  if (file == nullptr) failCreatingOutput(path, errno);
  FileIdentity output;
  if (!identifyStream(file, &output) || sameFile(output, run.replay.identity())) {
    run.replay.abandon();
    resetHistogram(run.histogram);
    spoolPass(run.input, run.spool, run.histogram, spoolSettingsFor(run.options));
    closeInput(run);
  }
  errno = 0;
  if (!truncateOutput(file)) {
    const int error = errno;
    std::fclose(file);
    failCreatingOutput(path, error);
  }
  run.output.openStream(file, path);
}

void closeOutput(RunState& run) {
  run.output.finish();
  if (!run.sameFile.commit()) {
    const int error = errno;
    std::fprintf(stderr, "Error writing output file %s\n", run.options.outputPath);
    writeErrorLine(error);
    endProcess(1);
  }
  if (run.options.useClipboard) closeClipboardOutput(run.clipboard, run.output);
}

}  // namespace

int runProgram(int argc, char** argv) {
  RunState run;
  run.options = parseCommandLine(argc, argv);
  openInput(run);
  resetHistogram(run.histogram);
  run.catalogue = buildDecodeCatalogue(run.options.triedCount);
  run.spool.create();
  const SpoolSettings settings = spoolSettingsFor(run.options);
  run.replay.begin(run.input, run.spool, settings,
                   !run.options.useClipboard && run.options.outputPath == nullptr);
  spoolPass(run.input, run.spool, run.histogram, settings);
  closeInput(run);
  openOutput(run);
  if (run.options.translationMap) {
    translatePass(run.spool, *run.options.translationMap, run.output);
  } else {
    runDetection(run.options, run.catalogue, run.histogram, run.spool, run.output);
  }
  closeOutput(run);
  return 0;
}

}  // namespace glifon
