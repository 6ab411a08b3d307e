// A rawfile and the text export made of it are told of in the same words: the same rate
// to resample to, from one list of common rates, and names in JSON that is valid UTF-8, from
// the one JSON writer of the check.
#include <gtest/gtest.h>
#if QUORLEN_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <string>
#include <vector>

#include "check/RawFileSupport.h"

namespace {

#if QUORLEN_HAVE_JSON
// Steps of 1/23990 s, every 200th of them twice as long: the simulator's own steps near a
// common rate that is not among the rates a text export used to be rounded to.
std::string rawfileNear24kHz() {
  std::vector<std::vector<double>> rows;
  double time = 0;
  for (int k = 0; k < 4000; ++k) {
    rows.push_back({time, 0.25 * (k % 8), -0.125});
    time += (k % 200 == 199 ? 2.0 : 1.0) / 23990.0;
  }
  return rawHeader("Transient Analysis", "real", rows.size(),
                   {"time\ttime", "v(a)\tvoltage", "v(b)\tvoltage"}, true) +
         doubleRows(rows);
}

TEST(RawFileTextAgreementTest, ARawfileAndItsTextExportAreResampledToTheSameRate) {
  TempDirectory directory;
  directory.write("steps.raw", rawfileNear24kHz());
  const RunResult raw = runRawCheck({"--json", "steps.raw"}, directory);
  const nlohmann::json rawfile = nlohmann::json::parse(raw.standardOutput)["rawfile"];
  EXPECT_EQ(rawfile["suggestedRate"], 24000.0);
  EXPECT_NE(rawfile["command"].get<std::string>().find("--resample 24000 "), std::string::npos);

  const RunResult exported =
      runRawCheck({"--repair", "--vectors", "v(a),v(b)", "steps.raw"}, directory);
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  directory.write("steps.txt", exported.standardOutput);
  const RunResult text = runRawCheck({"--json", "steps.txt"}, directory);
  const nlohmann::json checked = nlohmann::json::parse(text.standardOutput);
  EXPECT_EQ(checked["suggestedRate"], 24000.0);
  const std::vector<std::string> arguments = checked["plan"]["arguments"];
  EXPECT_EQ(arguments, (std::vector<std::string>{"--repair", "--resample", "24000"}));
}

// The rawfile's names reach its JSON as valid UTF-8: a 4-byte character as it is, the bytes
// of an overlong form each as U+FFFD.
TEST(RawFileTextAgreementTest, ARawfilesJsonIsValidUtf8WhateverItsNames) {
  TempDirectory directory;
  directory.write("names.raw", rawHeader("Transient Analysis", "real", 2,
                                         {"time\ttime", "v(\xc0\xaf)\tvoltage", "v(b)\tvoltage"},
                                         true, "ngspice \xf0\x9f\x8e\xb5") +
                                   doubleRows({{0, 0.5, 0.25}, {1e-3, 0.25, 0.5}}));
  const RunResult result = runRawCheck({"--json", "names.raw"}, directory);
  nlohmann::json object;
  ASSERT_NO_THROW(object = nlohmann::json::parse(result.standardOutput)) << result.standardOutput;
  EXPECT_EQ(object["rawfile"]["simulator"], "ngspice \xf0\x9f\x8e\xb5");
  EXPECT_EQ(object["rawfile"]["variables"][1]["name"], "v(\xef\xbf\xbd\xef\xbf\xbd)");
  EXPECT_EQ(object["rawfile"]["output"], "names.txt");
}
#endif

}  // namespace
