/*
 * Turns the arguments of quorlen-check into one run and its exit status. The arguments are first
 * sorted into a CommandLine by a table of options, then the values of the options are converted,
 * then combinations that do not go together are refused, and only after that is an export checked,
 * repaired or resampled. A repair, a resampling or a rawfile option leads to a command of exactly
 * one file; everything else goes through a loop that reports on each file. The statuses rise with
 * gravity (0, 1, 2), so several files are combined by keeping the largest. The outermost function
 * takes care of standard output and of memory that runs out.
 */
#include "check/CheckCommand.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "check/CheckPipeline.h"
#include "check/CheckTexts.h"
#include "check/NumberText.h"
#include "check/RawFileCommand.h"
#include "check/Resample.h"
#include "check/Step1Reading.h"
#include "check/Step7Report.h"
#include "platform/Platform.h"

#ifndef QUORLEN_VERSION
// Has to be a string literal when the build defines it, since the version line is made by joining
// it to the literals beside it.
#define QUORLEN_VERSION "unknown"
#endif

namespace {

// Follows every command line error and opens the help text; it ends in a newline, so the one that
// the help adds leaves a blank line between the two.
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
    "      verified: a zero tail cut, decoded, the byte-order mark taken off, the lines\n"
    "      it names deleted, separators, commas and number styles mended, run N kept of\n"
    "      several (without --run it lists them), the columns put in order, the time\n"
    "      column scaled, resampled with --resample. What the plan cannot mend it refuses,\n"
    "      with the reason.\n"
    "\n"
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "Exit status: 0 when every file converts into one that plays at its rate, 1 when a\n"
    "problem was found, 2 when a file cannot be read or the command line is wrong.\n";

// The options, and whether each takes a value: the one table the command line is read by.
enum class Option { json, repair, resample, run, vectors, plot, completePoints, help, version };
// takesValue has to agree with the switch in parseCommandLine: a case that reads the next argument
// relies on the test for a missing value, which is made only where takesValue is true.
struct OptionForm {
  const char* name;
  Option option;
  bool takesValue;
};
// Names are compared whole, so a form such as --run=2 is not found here and is reported as
// unknown; a value has to be the next argument.
constexpr OptionForm optionForms[] = {
    {"--json", Option::json, false},
    {"--repair", Option::repair, false},
    {"--resample", Option::resample, true},
    {"--run", Option::run, true},
    {"--vectors", Option::vectors, true},
    {"--plot", Option::plot, true},
    {"--complete-points", Option::completePoints, false},
    {"--help", Option::help, false},
    {"-h", Option::help, false},
    {"--version", Option::version, false},
};

// The command line as given, before any value is judged. Options with a value gather in lists, so
// that takeChoices can tell an option given twice from one given once; --vectors may be repeated,
// and its whole list is passed on.
struct CommandLine {
  std::vector<ByteString> files;
  std::vector<ByteString> rates;    // with --resample
  std::vector<ByteString> runs;     // with --run
  std::vector<ByteString> vectors;  // with --vectors
  std::vector<ByteString> plots;    // with --plot
  bool json = false;
  bool repair = false;
  bool completePoints = false;
  bool help = false;
  bool version = false;
};

// Returns the status so that a caller can report and leave in one statement; the name is empty
// because the error belongs to no file.
int commandLineError(const std::string& message) {
  writeStandardError(errorLine({}, message) + usage);
  return checkFailed;
}

// For an error that lies in a file and not in the command line, hence without the usage text.
int refuse(const ByteString& name, const std::string& error) {
  writeStandardError(errorLine(name, error));
  return checkFailed;
}

// Has the shape of an OutputWriter, so the repair and the resampling can be handed it and write
// piece by piece.
bool writeOut(ByteView bytes) {
  return writeStandardOutput(bytes);
}

// For a resampling refused for what the lines of `name` hold: the repair that mends them and
// resamples at the same rate, where the check plans and verifies one; else nothing.
std::string resamplingRepair(const ByteString& name, const CheckRequest& request) {
  // Runs the whole check on the file again, now for the sake of its plan. A plan without a
  // resampling rate would not do what was asked, so it is not offered. The text starts with a
  // semicolon because the caller appends it to its own error.
  const CheckResult planned = checkExportFor(name, request);
  const RepairPlan& plan = planned.check.plan;
  if (!planned.readable || plan.empty() || !plan.verified || plan.resampleRate == 0) return {};
  return "; the check's verified repair mends its lines and resamples it: " + plan.givenCommand;
}

// The command line taken apart by the table; false with `error` set for an option that is
// not in it or lacks its value.
bool parseCommandLine(std::span<const ByteString> arguments, CommandLine& line,
                      std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const ByteString& argument = arguments[i];
    // A lone "-" and an empty argument count as file names. The length is tested first, so that
    // the first character is looked at only where there is one.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      line.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionForm* form =
        std::find_if(std::begin(optionForms), std::end(optionForms),
                     [&](const OptionForm& option) { return argument == option.name; });
    if (form == std::end(optionForms)) {
      error = "unknown option " + argument;
      return false;
    }
    // With --run as the last of three arguments, i is 2 and i + 1 equals 3, so the value is
    // missing. A value that is there is taken as it stands, even if it begins with a dash.
    if (form->takesValue && i + 1 == arguments.size()) {
      error = argument + (form->option == Option::resample ? " needs a RATE"
                          : form->option == Option::run    ? " needs a number"
                                                           : " needs a value");
      return false;
    }
    switch (form->option) {
      case Option::json:
        line.json = true;
        break;
      case Option::repair:
        line.repair = true;
        break;
      case Option::resample:
        // The increment steps over the value; without it the loop would read the value again as a
        // file name or an option.
        line.rates.push_back(arguments[++i]);
        break;
      case Option::run:
        line.runs.push_back(arguments[++i]);
        break;
      case Option::vectors:
        line.vectors.push_back(arguments[++i]);
        break;
      case Option::plot:
        line.plots.push_back(arguments[++i]);
        break;
      case Option::completePoints:
        line.completePoints = true;
        break;
      case Option::help:
        line.help = true;
        break;
      case Option::version:
        line.version = true;
        break;
    }
  }
  return true;
}

// The values of --resample, --run and --plot, each given at most once; false with `error`
// set otherwise.
bool takeChoices(const CommandLine& line, CheckRequest& request, RawFileOptions& raw,
                 std::string& error) {
  // Tested before the conversions, which look only at the first value of each list.
  if (line.rates.size() > 1 || line.runs.size() > 1 || line.plots.size() > 1) {
    error = "--resample, --run and --plot are each given once";
    return false;
  }
  // A negative rate marks text that was refused; the request keeps its rate of 0 when the option
  // is absent, which the pipeline reads as no rate asked.
  if (!line.rates.empty() && (request.rate = rateFromText(line.rates.front())) < 0) {
    error = rateRefusal(line.rates.front());
    return false;
  }
  // Counting starts at one, which leaves 0 free to mean both a refused text here and no run chosen
  // in the request.
  if (!line.runs.empty() && (request.run = wholeNumberFromOne(line.runs.front())) == 0) {
    error = countRefusal("the run", line.runs.front());
    return false;
  }
  if (!line.plots.empty() && (raw.plot = wholeNumberFromOne(line.plots.front())) == 0) {
    error = countRefusal("the plot", line.plots.front());
    return false;
  }
  // The rawfile command is given only these options and not the request, so the run and the rate
  // are copied once they have been converted.
  raw.json = line.json;
  raw.repair = line.repair;
  raw.completePoints = line.completePoints;
  raw.vectors = line.vectors;
  raw.run = request.run;
  raw.rate = request.rate;
  return true;
}

// A file that cannot be read does not end the loop; the files after it are still checked and the
// status remembers the failure.
int checkFiles(const CommandLine& line, const CheckRequest& request, const RawFileOptions& raw) {
  int status = checkPassed;
  for (const ByteString& name : line.files) {
    const CheckResult result = checkExportFor(name, request);
    if (result.readable && result.recognised.kind == FileKind::rawfile) {
      // The check has only recognised the rawfile; its own command does the work and its status
      // joins the others.
      status = std::max(status, rawFileCommand(name, raw));
      continue;
    }
    if (!result.readable) {
      writeStandardError(errorLine(name, result.error));
      // Set without std::max, as no status is graver. With --json the unreadable file still gets
      // its object, so that a script finds one for each name.
      status = checkFailed;
      if (!line.json) continue;
    } else if (!result.check.problems.empty()) {
      // The maximum keeps an earlier failure: a file with status 2 followed by one with status 1
      // gives 2.
      status = std::max(status, checkFoundProblems);
    }
    const ByteString report =
        line.json ? checkReportJson(name, result) : checkReportText(name, result);
    // Output that cannot be written ends the loop at once, leaving the remaining files unchecked.
    if (!writeOut(report)) {
      writeErrorLine(CheckError::cannotWriteReport);
      return checkFailed;
    }
  }
  return status;
}

// A command of one file: a rawfile's, a repair or a resampling.
int runOnOneFile(const CommandLine& line, const CheckRequest& request, const RawFileOptions& raw) {
  // The caller has refused every command line that would come here with no file or with several.
  const ByteString& name = line.files.front();
  std::string error;
  if (line.repair && !hasRawFileOptions(raw)) {
    // The repair tells a rawfile from its first bytes, as every check does.
    bool rawfile = false;
    // False has two meanings, told apart by the flag: for a rawfile nothing has been written and
    // the error is empty, so its own command can still take over standard output.
    if (repairExport(name, request, writeOut, error, rawfile)) return checkPassed;
    return rawfile ? rawFileCommand(name, raw) : refuse(name, error);
  }
  if (isRawFile(name)) return rawFileCommand(name, raw);
  if (hasRawFileOptions(raw))
    return commandLineError("--vectors, --plot and --complete-points go with a rawfile");
  // Only a plain resampling gets this far: a repair without rawfile options returned above, and
  // rawfile options on another kind of file were refused. The rate has therefore been given.
  if (!resampleExport(name, request.rate, writeOut, error))
    return refuse(name, error + resamplingRepair(name, request));
  return checkPassed;
}

int runCheckCommand(std::span<const ByteString> arguments) {
  CommandLine line;
  std::string error;
  if (!parseCommandLine(arguments, line, error)) return commandLineError(error);
  // Comes before the values are converted, so --help together with a bad --run value still shows
  // the help; an unknown option, however, has already been refused.
  if (line.help) {
    writeOut(ByteString(usage) + "\n" + helpText);
    return checkPassed;
  }
  if (line.version) {
    writeOut("quorlen-check " QUORLEN_VERSION "\n");
    return checkPassed;
  }
  CheckRequest request;
  RawFileOptions raw;
  if (!takeChoices(line, request, raw, error)) return commandLineError(error);
  if (line.files.empty()) return commandLineError("no FILE given");
  // Standard output is never a file that is read: what is written would be read back, or
  // the export truncated under the reading. Refused before anything is read.
  for (const ByteString& name : line.files) {
    if (standardOutputIsFile(systemFileName(name)))
      return refuse(name, checkErrorText(CheckError::inputIsOutput));
  }
  // With --json a rate only shapes the plan in the report. So --json --resample 48000 with two
  // files is no resampling and reaches checkFiles, while without --json it is refused for its
  // second file.
  const bool resampling = !line.rates.empty() && !line.json;
  const bool oneFile = line.files.size() == 1;
  if (line.repair && (line.json || !oneFile))
    return commandLineError("--repair takes one FILE, at most one --resample RATE and one --run N");
  // A run may accompany a resampling only for a rawfile, and the file is looked at for this only
  // when a run was given.
  if (resampling && !line.repair &&
      (!oneFile || (!line.runs.empty() && !isRawFile(line.files.front()))))
    return commandLineError("--resample takes one RATE and one FILE, and no other option");
  if (hasRawFileOptions(raw) && !oneFile)
    return commandLineError("--vectors, --plot and --complete-points go with one rawfile");
  if (line.repair || resampling || hasRawFileOptions(raw)) return runOnOneFile(line, request, raw);
  // Only the checking of files is left at this point, where a run is accepted for the JSON report
  // alone.
  if (!line.runs.empty() && !line.json)
    return commandLineError("--run goes with --repair or --json");
  return checkFiles(line, request, raw);
}

}  // namespace

int checkCommand(std::span<const ByteString> arguments) {
  return runCheckCommand(arguments);
}

int checkMain(int argc, const char* const* argv) {
  // A closed standard output would take everything and keep nothing.
  if (standardOutputWasClosed()) {
    writeErrorLine(CheckError::closedOutput);
    return checkFailed;
  }
  // Memory that cannot be had ends the command with a message, never an abort: every
  // allocation of the run, the arguments' first, is inside this.
  int status = checkFailed;
  try {
    // argc counts the program name and has to be at least 1; at exactly 1 the range is empty and
    // the command answers that no FILE was given.
    const std::vector<ByteString> arguments(argv + 1, argv + argc);
    status = checkCommand(arguments);
  } catch (const std::bad_alloc&) {
    writeErrorLine(CheckError::outOfMemory);
    return checkFailed;
  }
  // Some file systems report lost output only when the file is closed.
  if (!closeStandardOutput()) {
    writeErrorLine(CheckError::cannotWriteOutput);
    // Replaces even a passed check, because a report or an export that did not arrive whole must
    // not look like a success to the calling script.
    status = checkFailed;
  }
  return status;
}
