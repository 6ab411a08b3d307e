#include "check/Step6Verification.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "check/CheckPipeline.h"
#include "check/Step7Repair.h"
#include "support/TempDirectory.h"

namespace {

// A header line, then lines of three values at 48 kHz.
std::string exportWithHeader(int count) {
  std::string text = "time a b\n";
  for (int k = 0; k < count; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g %.3f -0.25\n", k / 48000.0, (k % 100) / 1000.0);
    text += line;
  }
  return text;
}

// The ways an export changes while a simulator still writes it, or writes it again.
struct Change {
  const char* label;
  std::string (*changed)(const std::string& text);
};
const Change changes[] = {
    {"cut short", [](const std::string& text) { return text.substr(0, text.size() / 2); }},
    {"a line more", [](const std::string& text) { return text + "1 0.5 0.5\n"; }},
    {"a value changed, the length kept",
     [](const std::string& text) {
       std::string changed = text;
       changed[changed.size() / 2] = changed[changed.size() / 2] == '1' ? '2' : '1';
       return changed;
     }},
};

// Every reading of the export after the first is held against it: a plan verified on an
// export that changed since is refused, and a repair written from one that changed since it
// was verified fails; neither passes on what the first reading did not see.
TEST(Step6VerificationTest, AnExportThatChangedSinceItsFirstReadingIsNeitherVerifiedNorWritten) {
  const TempDirectory directory;
  const std::string text = exportWithHeader(3000);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    const std::string name = directory.write("f.txt", text);
    CheckRequest request;
    request.repair = true;
    CheckResult result = checkExportFor(name, request);
    ASSERT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
    directory.write("f.txt", change.changed(text));

    RepairPlan plan = result.check.plan;
    plan.verified = false;
    plan.refusal.clear();
    VerifiedResult verified;
    verifyPlan(name, {result.first, systemHasTextMode, true}, result.check, plan, verified);
    EXPECT_FALSE(plan.verified);
    EXPECT_NE(plan.refusal.find("the export changed while it was read"), std::string::npos)
        << plan.refusal;

    std::string written;
    std::string error;
    const bool done = writeRepair(
        name, result, true,
        [&](ByteView bytes) {
          written += bytes;
          return true;
        },
        error);
    EXPECT_FALSE(done);
    EXPECT_NE(error.find("the export changed while it was read"), std::string::npos) << error;
  }
}

}  // namespace
