#include "run/detection_run.h"

#include <cstdio>

#include "run/passes.h"

namespace glifon {

void runDetection(Options& options, DecodeCatalogue& /*catalogue*/, Histogram& /*histogram*/,
                  SpoolFile& spool, OutputChannel& output) {
  if (options.inputCode == kDetectInput) options.inputCode = 0;
  const CodeTable& in = CodeTables[options.inputCode];
  const CodeTable& out = CodeTables[options.outputCode];
  std::fprintf(stderr, "input %s->%s, output %s\n", in.name, CodeTables[0].name, out.name);
  outputPass(spool, in.fromPage, out.toPage, output);
}

}  // namespace glifon
