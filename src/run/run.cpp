// The run order: read the command line, spool the whole input (counting its upper-half
// bytes), close the input, and only then open the output and write the text through the
// chosen decode or the transfile. Because the input is closed before the output is opened,
// input and output may name the same file, and a run that fails before the output is opened
// leaves an existing output file as it was.

#include "run/run.h"

#include <cerrno>
#include <cstdio>

#include "cli/command_line.h"
#include "clipboard/clipboard_channel.h"
#include "detect/decode_catalogue.h"
#include "detect/histogram.h"
#include "run/byte_channel.h"
#include "run/detection_run.h"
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
  std::FILE* stream = run.input.stream();
  if (stream != nullptr && stream != stdin) std::fclose(stream);
}

void openOutput(RunState& run) {
  if (run.options.useClipboard) {
    openClipboardOutput(run.clipboard, run.output);
    return;
  }
  if (run.options.outputPath == nullptr) {
    run.output.openStream(stdout, nullptr);
    return;
  }
  // The input's own file is replaced only once its new text is complete.
  std::FILE* file = run.sameFile.open(run.options.outputPath);
  errno = 0;
  if (file == nullptr) file = std::fopen(run.options.outputPath, "wb");
  if (file == nullptr) {
    const int error = errno;
    std::fprintf(stderr, "Error creating output file %s\n", run.options.outputPath);
    writeErrorLine(error);
    endProcess(1);
  }
  run.output.openStream(file, run.options.outputPath);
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
  spoolPass(run.input, run.spool, run.histogram, spoolSettingsFor(run.options));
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
