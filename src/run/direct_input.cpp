#include "run/direct_input.h"

#include <cstdint>
#include <cstdio>

#include "platform/file_identity.h"
#include "run/passes.h"

namespace glifon {

bool DirectInput::begin(InputChannel& in, const SpoolSettings& settings) {
  if (in.stream() == nullptr) return false;  // the clipboard's text
  // Standard output may be the input file itself (opened for appending, say): the text
  // written would be read back. What cannot be told apart is not read directly.
  FileIdentity output;
  FileIdentity input;
  if (!identifyStream(stdout, &output) || !identifyStream(in.stream(), &input) ||
      sameFile(output, input)) {
    return false;
  }
  // Under a file-size limit the run keeps the spool, and fails on it as it always did.
  if (fileSizeLimitedBelow(UINT64_MAX)) return false;
  in_ = &in;
  settings_ = settings;
  return true;
}

void DirectInput::firstPass(InputChannel& in, const SpoolSettings&, Histogram&, TextSample*,
                            Utf8Census*) {
  // The first block only, so that an input that cannot be read at all (a directory) fails
  // before the output is touched, as with a first pass.
  in.fill();
}

void DirectInput::writeThrough(const ByteTable& table, OutputChannel& output) {
  writeInputThrough(*in_, settings_, table, output);
}

}  // namespace glifon
