#include "check/CheckCommand.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "check/CheckReport.h"
#include "check/ExportCheck.h"
#include "check/RawFileCommand.h"
#include "check/Repair.h"
#include "check/Resample.h"
#include "input/FieldConversion.h"
#include "platform/Platform.h"

#ifndef QUORLEN_VERSION
#define QUORLEN_VERSION "unknown"
#endif

namespace {

constexpr char usage[] =
    "usage: quorlen-check [--json [--run N] [--resample RATE]] FILE...\n"
    "       quorlen-check --resample RATE FILE > OUT\n"
    "       quorlen-check --repair [--resample RATE] [--run N] FILE > OUT\n"
    "       quorlen-check --repair --vectors L[,R] [--resample RATE] [--run N] [--plot N]\n"
    "                     [--complete-points] FILE.raw > OUT\n";

constexpr char helpText[] =
    "Tells what quorlen will make of a simulator's text export, and what in the export\n"
    "gives a wrong or unplayable WAV file, with the fix for each problem.\n"
    "\n"
    "  quorlen-check [--json] FILE...\n"
    "      Checks each FILE: the figures quorlen reports for it (record count, sample rate,\n"
    "      start time), the lines behind them, the time steps and the peaks, and every\n"
    "      problem with the line numbers where it stands and a fix. No file is written.\n"
    "      --json prints one JSON object per file, on one line, for scripts; with\n"
    "      --run N and --resample RATE it gives the repair plan for that choice.\n"
    "\n"
    "  quorlen-check --resample RATE FILE > OUT\n"
    "      Writes FILE again on the uniform time grid t0 + k/RATE up to its last time\n"
    "      stamp, so that quorlen derives exactly RATE from it. FILE holds lines of\n"
    "      t v (both channels), t left right, or t a t b (plain wrdata); lines without\n"
    "      numbers are skipped and the time stamps must increase. The output is\n"
    "      band-limited: a monotone cubic through the points, low-passed (flat to 0.4535\n"
    "      RATE, 120 dB down from 0.465 RATE) before it is sampled, so that harmonics\n"
    "      beyond RATE/2 do not fold into the audible band.\n"
    "\n"
    "  quorlen-check --repair [--resample RATE] [--run N] FILE > OUT\n"
    "      Writes FILE again as the check's repair plan leaves it, once the plan is\n"
    "      verified: decoded, the byte-order mark taken off, the lines it names deleted,\n"
    "      separators and commas mended, run N kept of several (without --run it lists\n"
    "      them), the time column scaled, resampled with --resample. What the plan cannot\n"
    "      mend it refuses, with the reason.\n"
    "\n"
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "Exit status: 0 when every file converts into one that plays at its rate, 1 when a\n"
    "problem was found, 2 when a file cannot be read or the command line is wrong.\n";

int commandLineError(const std::string& message) {
  writeStandardError("quorlen-check: " + message + "\n" + usage);
  return checkFailed;
}

bool writeOut(ByteView bytes) {
  return writeStandardOutput(bytes);
}

int checkFiles(std::span<const ByteString> names, bool json, const CheckRequest& request) {
  int status = checkPassed;
  for (const ByteString& name : names) {
    if (isRawFile(name)) {
      RawFileOptions raw;
      raw.json = json;
      status = std::max(status, rawFileCommand(name, raw));
      continue;
    }
    const CheckResult result = checkExportFor(name, request);
    if (!result.readable) {
      writeStandardError("quorlen-check: " + name + ": " + result.error + "\n");
      status = checkFailed;
      if (!json) continue;
    } else if (!result.check.problems.empty()) {
      status = std::max(status, checkFoundProblems);
    }
    const ByteString report = json ? checkReportJson(name, result) : checkReportText(name, result);
    if (!writeOut(report)) {
      writeStandardError("quorlen-check: cannot write the report\n");
      return checkFailed;
    }
  }
  return status;
}

// The rate the output is to carry, or a negative number when the text is not one.
double rateOf(const ByteString& rateText) {
  const double rate = convertField<double>(rateText).value;
  if (!(rate > 0) || !std::isfinite(rate) ||
      rateText.find_first_not_of("0123456789.eE+") != ByteString::npos) {
    return -1;
  }
  return rate;
}

// The run a --run names, counting from 1, or 0 when the text is not one.
std::uint64_t runNumber(const ByteString& run) {
  if (run.empty() || run.size() > 9 || run.find_first_not_of("0123456789") != ByteString::npos)
    return 0;
  return std::stoul(run);
}

int refuse(const ByteString& name, const std::string& error) {
  writeStandardError("quorlen-check: " + name + ": " + error + "\n");
  return checkFailed;
}

int resample(const ByteString& rateText, const ByteString& name) {
  const double rate = rateOf(rateText);
  if (rate < 0)
    return commandLineError("the rate must be a positive number of hertz, not " + rateText);
  std::string error;
  if (!resampleExport(name, rate, writeOut, error)) return refuse(name, error);
  return checkPassed;
}

int repair(const std::vector<ByteString>& rates, const std::vector<ByteString>& runs,
           const ByteString& name) {
  RepairRequest request;
  if (!rates.empty()) {
    request.resample = true;
    request.rate = rateOf(rates.front());
    if (request.rate < 0) {
      return commandLineError("the rate must be a positive number of hertz, not " + rates.front());
    }
  }
  if (!runs.empty()) {
    request.run = runNumber(runs.front());
    if (request.run == 0)
      return commandLineError("the run must be a number from 1, not " + runs.front());
  }
  std::string error;
  if (!repairExport(name, request, writeOut, error)) return refuse(name, error);
  return checkPassed;
}

int runCheckCommand(std::span<const ByteString> arguments) {
  bool json = false;
  bool optionsEnded = false;
  std::vector<ByteString> files;
  std::vector<ByteString> resampleRates;
  std::vector<ByteString> runs;
  bool repairing = false;
  RawFileOptions raw;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ByteString& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      writeOut(ByteString(usage) + "\n" + helpText);
      return checkPassed;
    } else if (argument == "--version") {
      writeOut("quorlen-check " QUORLEN_VERSION "\n");
      return checkPassed;
    } else if (argument == "--json") {
      json = true;
    } else if (argument == "--resample") {
      if (i + 1 == arguments.size()) return commandLineError("--resample needs a RATE");
      resampleRates.push_back(arguments[++i]);
    } else if (argument == "--run") {
      if (i + 1 == arguments.size()) return commandLineError("--run needs a number");
      runs.push_back(arguments[++i]);
    } else if (argument == "--repair") {
      repairing = true;
    } else if (argument == "--vectors" || argument == "--plot") {
      if (i + 1 == arguments.size()) return commandLineError(argument + " needs a value");
      (argument == "--plot" ? raw.plots : raw.vectors).push_back(arguments[++i]);
    } else if (argument == "--complete-points") {
      raw.completePoints = true;
    } else {
      return commandLineError("unknown option " + argument);
    }
  }
  if (files.size() == 1 && isRawFile(files.front())) {
    raw.json = json;
    raw.repair = repairing;
    raw.runs = runs;
    raw.rates = resampleRates;
    return rawFileCommand(files.front(), raw);
  }
  if (hasRawFileOptions(raw))
    return commandLineError("--vectors, --plot and --complete-points go with a rawfile");
  if (repairing) {
    if (resampleRates.size() > 1 || runs.size() > 1 || json || files.size() != 1) {
      return commandLineError(
          "--repair takes one FILE, at most one --resample RATE and one --run N");
    }
    return repair(resampleRates, runs, files.front());
  }
  CheckRequest request;
  if (json && (!runs.empty() || !resampleRates.empty())) {
    // The plan for a choice: a run, a rate.
    if (runs.size() > 1 || resampleRates.size() > 1)
      return commandLineError("--json takes at most one --resample RATE and one --run N");
    if (!resampleRates.empty()) {
      request.rate = rateOf(resampleRates.front());
      if (request.rate < 0)
        return commandLineError("the rate must be a positive number of hertz, not " +
                                resampleRates.front());
    }
    if (!runs.empty()) {
      request.run = runNumber(runs.front());
      if (request.run == 0)
        return commandLineError("the run must be a number from 1, not " + runs.front());
    }
    if (files.empty()) return commandLineError("no FILE given");
    return checkFiles(files, json, request);
  }
  if (!runs.empty()) return commandLineError("--run goes with --repair or --json");
  if (!resampleRates.empty()) {
    if (resampleRates.size() > 1 || json || files.size() != 1) {
      return commandLineError("--resample takes one RATE and one FILE, and no other option");
    }
    return resample(resampleRates.front(), files.front());
  }
  if (files.empty()) return commandLineError("no FILE given");
  return checkFiles(files, json, request);
}

}  // namespace

int checkCommand(std::span<const ByteString> arguments) {
  // Memory that cannot be had ends the command with a message, never an exception.
  try {
    return runCheckCommand(arguments);
  } catch (const std::bad_alloc&) {
    writeStandardError("quorlen-check: out of memory\n");
    return checkFailed;
  }
}
