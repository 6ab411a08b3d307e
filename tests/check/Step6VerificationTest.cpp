#include "check/Step6Verification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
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
    verifyPlan(name, {result.first, systemHasTextMode, true, {}, {}}, result.check, plan, verified);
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

// Time stamps in milliseconds, the values written in the forms and with the separators that
// exports use: the time column divided keeps every other value of every line, whichever way
// a line is read (at once where it is three plain numbers between blanks, else cut as the
// converter cuts it), so the plan is verified.
TEST(Step6VerificationTest, ATimeColumnDividedKeepsTheValuesOfEveryLine) {
  const TempDirectory directory;
  std::mt19937 random(6021);
  const char* const separators[] = {" ", "\t", "  ", ",", " , "};
  const auto value = [&](double v) {
    char text[48];
    switch (random() % 5) {
      case 0:
        std::snprintf(text, sizeof text, "%.9e", v);
        break;
      case 1:
        std::snprintf(text, sizeof text, "%.6g", v);
        break;
      case 2: {  // an exponent letter D
        std::snprintf(text, sizeof text, "%.7E", v);
        *std::strchr(text, 'E') = 'D';
        break;
      }
      case 3:
        std::snprintf(text, sizeof text, "\"%.8g\"", v);
        break;
      default:
        std::snprintf(text, sizeof text, "%.17g", v);
    }
    return std::string(text);
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (int k = 0; k < 300; ++k) {
      char time[32];
      std::snprintf(time, sizeof time, "%.9g", k * 1000 / 48000.0);
      const char* const separator = separators[random() % 5];
      text += std::string(time) + separator + value(0.5 * std::sin(k / 9.0)) + separator +
              value(-0.25 * std::cos(k / 7.0)) + (random() % 4 == 0 ? "  \n" : "\n");
    }
    const std::string name = directory.write("ms.txt", text);
    const CheckResult result = checkExport(name);
    ASSERT_NE(result.check.plan.text.timeDivisor, 0.0);
    EXPECT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
  }
}

// A resampled result whose time stamps give no audio rate is kept only at the rate that
// --resample named: a rate the plan chose must be one that plays.
TEST(Step6VerificationTest, AResultAtALowRateIsKeptOnlyWhereTheRateWasNamed) {
  Judgement judged;
  judged.problems.push_back({ProblemKind::timeUnit, {1}, "a rate of 1 Hz", "", "", "", {}});
  for (const bool named : {false, true}) {
    RepairPlan plan;
    plan.resampleRate = 1;
    plan.rateNamed = named;
    std::vector<std::string> leaves;
    EXPECT_EQ(problemsBeyondKept({}, judged, plan, leaves).size(), named ? 0u : 1u) << named;
  }
}

}  // namespace
