// The run plan: where the text goes and whether a large input may be read again, from what
// the paths name when the run begins.

#include "run/run_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/file_identity.h"

namespace glifon {
namespace {

std::string tempPath(const char* name) { return ::testing::TempDir() + "glifon_plan_" + name; }

void writeText(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("text\n", file);
  std::fclose(file);
}

TEST(RunPlan, FromWhatThePathsNameAtTheStart) {
  const std::string input = tempPath("input");
  const std::string other = tempPath("other");
  const std::string missing = tempPath("missing");
  writeText(input);
  writeText(other);
  std::remove(missing.c_str());
  std::FILE* in = std::fopen(input.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // A build that cannot tell files apart sees no existing file: every output is made anew,
  // and every input is copied anyway (it never reads one again).
  FileIdentity probe;
  const bool tells = identifyPath(input.c_str(), &probe);

  const struct {
    const char* label;
    bool clipboard;
    const char* output;
    OutputTarget target;
    bool mayReadAgain;
  } cases[] = {
      {"standard output", false, nullptr, OutputTarget::kStandardOutput, true},
      {"clipboard", true, nullptr, OutputTarget::kClipboard, false},
      {"path naming nothing", false, missing.c_str(), OutputTarget::kNewFile, true},
      {"device", false, "/dev/null", OutputTarget::kNewFile, true},
      {"another existing file", false, other.c_str(),
       tells ? OutputTarget::kExistingFile : OutputTarget::kNewFile, !tells},
      {"the input's file", false, input.c_str(),
       tells ? OutputTarget::kInputFile : OutputTarget::kNewFile, !tells},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    options.useClipboard = c.clipboard;
    options.outputPath = c.output;
    const RunPlan plan = planRun(options, c.clipboard ? nullptr : in);
    EXPECT_EQ(plan.output, c.target);
    EXPECT_EQ(plan.mayReadInputAgain, c.mayReadAgain);
  }
  std::fclose(in);
  std::remove(input.c_str());
  std::remove(other.c_str());
}

}  // namespace
}  // namespace glifon
