#include "check/RepairPlanning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "support/TempDirectory.h"

namespace {

// Lines of three values at 48 kHz, the left one of line k + 1 being `left(k)`.
template <typename Left>
std::string lines(int count, Left left) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g %s -0.25\n", k / 48000.0, left(k).c_str());
    text += line;
  }
  return text;
}

std::string thousandth(int k) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", k / 1000.0);
  return text;
}

// A result that reads as a clean export with one record for each line kept is offered only
// when it also keeps the values of the lines the plan keeps, in their order.
TEST(RepairPlanningTest, AResultIsOfferedOnlyWithTheValuesOfTheLinesKept) {
  const TempDirectory directory;
  const std::string exportName = directory.write("f.txt", "time a b\n" + lines(200, thousandth));
  const struct {
    const char* label;
    std::string result;
    bool offered;
  } cases[] = {
      {"the lines kept as they were", lines(200, thousandth), true},
      {"a value changed",
       lines(200, [](int k) { return k == 120 ? std::string("0.5") : thousandth(k); }), false},
      {"a value changed in its last bit",
       lines(200,
             [](int k) {
               char next[32];
               std::snprintf(next, sizeof next, "%.9g", std::nextafter(0.007f, 1.0f));
               return k == 7 ? std::string(next) : thousandth(k);
             }),
       false},
      {"the values of two lines swapped",
       lines(200, [](int k) { return thousandth(k == 3   ? 4
                                                : k == 4 ? 3
                                                         : k); }), false},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.label);
    RepairPlan plan;
    plan.text.deleteLines = {1};
    EditsReading reading;
    reading.keptRecords = 200;
    const FileWords words{"f.txt", "f.txt"};
    verifyPlan(exportName, directory.write("r.txt", testCase.result), plan, reading, words);
    EXPECT_EQ(plan.verified, testCase.offered) << plan.refusal;
    if (!testCase.offered) {
      EXPECT_NE(plan.refusal.find("would not keep the values"), std::string::npos) << plan.refusal;
    }
  }
}

}  // namespace
