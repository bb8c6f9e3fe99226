/*
 * Tests the options first and file identities last, returning at the first target that fits;
 * mayReadInputAgain stays false unless a branch sets it.
 */
#include "run/run_plan.h"

#include "platform/file_identity.h"
#include "platform/test_seam.h"

namespace glifon {

RunPlan planRun(const Options& options, std::FILE* input) {
  RunPlan plan;
  if (options.useClipboard) {
    plan.output = OutputTarget::kClipboard;
    return plan;
  }
  if (options.outputPath == nullptr) {
    plan.output = OutputTarget::kStandardOutput;
    plan.mayReadInputAgain = true;
    return plan;
  }
  FileIdentity out;
  if (!identifyPath(options.outputPath, &out) || !out.regular) {
    plan.output = OutputTarget::kNewFile;
    plan.mayReadInputAgain = true;
    return plan;
  }
  FileIdentity in;
  // An input that is null or cannot be identified counts as a different file; mayReadInputAgain is
  // false either way.
  const bool same = input != nullptr && identifyStream(input, &in) && in.regular &&
                    sameFile(in, out) && !seamIdentitiesDiffer();
  plan.output = same ? OutputTarget::kInputFile : OutputTarget::kExistingFile;
  return plan;
}

}  // namespace glifon
