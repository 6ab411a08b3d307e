// The judgements of the whole file: its levels, its name, a file that is no text export; and
// the judging of the records that runs them all in order.
#include <algorithm>
#include <cmath>

#include "check/Step4JudgeFidelity.h"
#include "check/Step4Judging.h"
#include "report/ReportFigures.h"
#include "run/CommandTail.h"
#include "run/SampleRate.h"

namespace {

const char* channelName(bool left) {
  return left ? "left" : "right";
}

void judgeChannel(Judge& judge, const ChannelFigures& channel, bool left) {
  if (channel.finite == 0) return;
  const double mean = channel.sum / static_cast<double>(channel.finite);
  const double swing = std::max(channel.largest - mean, mean - channel.smallest);
  const std::string name = channelName(left);
  const std::string vector = left ? "v(out)" : "v(out2)";
  // A level larger than the swing around it: a biased stage, not a signal that wanders.
  // A channel that does not move is silent whatever its level.
  const bool offset = std::fabs(mean) > 0.05 && std::fabs(mean) > swing && swing > 0;
  if (offset) {
    judge.add(ProblemKind::dcOffset, {},
              "the " + name + " channel sits on a DC level of " + shortFigure(mean, 4) +
                  " (its mean; it swings by " + shortFigure(swing, 4) +
                  " around it): players and speakers take the level as an offset, and it eats "
                  "the headroom",
              "subtract the mean, in ngspice for example: let " + name + " = " + vector +
                  " - mean(" + vector + ")");
  }
  const double peak = offset ? swing : channel.peak;
  if (peak <= 1.0 || (!offset && channel.beyondFullScale == 0)) return;
  const double scale = std::ceil(peak);
  judge.add(ProblemKind::beyondFullScale, {},
            "the " + name + " channel goes beyond full scale (" +
                countOf(channel.beyondFullScale, "sample", "samples") + ", peak " +
                shortFigure(channel.peak) +
                (offset ? ", and " + shortFigure(swing) + " once its mean is taken away" : "") +
                "): 1.0 is full scale, and every player clips it",
            "scale the " + name + " channel, in ngspice for example: let " + name + " = " +
                (offset ? "(" + vector + " - mean(" + vector + "))" : vector) + "/" +
                shortFigure(scale));
}

std::vector<RunFigures> runFigures(const TimeFindings& time) {
  std::vector<RunFigures> runs;
  for (const TimeRun& run : time.runs) runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  if (time.runCount > time.runs.size()) {
    const TimeRun& run = time.lastRun;
    runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  }
  return runs;
}

}  // namespace

Judge judgeOf(const ExportFindings& found, Judgement& check, const ByteString& name) {
  const std::string local = localName(name);
  return Judge{found, check, {shellWord(name), shellWord(local)}, {name, local}};
}

void judgeChannels(Judge& judge) {
  judgeChannel(judge, judge.found.read.left, true);
  judgeChannel(judge, judge.found.read.right, false);
}

void judgeName(Judge& judge) {
  const std::string& name = judge.plain.given;
  const std::size_t slash = name.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = name.substr(directory.size());
  if (name.find(' ') != std::string::npos) {
    std::string renamed = base;
    std::replace(renamed.begin(), renamed.end(), ' ', '_');
    judge.add(ProblemKind::outputName, {},
              "the name holds a blank: quorlen takes everything after the first blank as the "
              "frequency, so it cannot be given this name",
              "rename it: mv " + judge.given.given + " " + shellWord(directory + renamed),
              "mv " + shellWord(base) + " " + shellWord(renamed));
    return;
  }
  const std::string output = outputNameFor(name);
  const std::size_t dot = base.find('.');
  const std::string expected = directory + base.substr(0, dot) + ".wav";
  if (output == expected && dot != 0) return;
  judge.add(
      ProblemKind::outputName, {},
      "quorlen cuts the name at its first dot, so it writes the WAV file to " + output +
          (dot == 0 ? " (the name begins with a dot)" : ", not beside the file"),
      dot == 0 ? "rename it: mv " + judge.given.given + " " + shellWord(directory + "export" + base)
               : "run quorlen in the file's directory: cd " + shellWord(directory) +
                     " && quorlen " + shellWord(base),
      dot == 0 ? "mv " + shellWord(base) + " " + shellWord("export" + base)
               : "quorlen " + shellWord(base));
}

void judgeRecords(Judge& judge) {
  const ExportFindings& found = judge.found;
  takeLineFigures(found, judge.check);
  judgeEndMark(judge);
  judgeLines(judge);
  judgeShape(judge);
  judgeTimes(judge);
  if (!found.read.nonFinite.empty()) {
    judge.add(ProblemKind::nonFiniteValues, shown(found.read.nonFinite),
              "a value or time stamp that is no finite number (a value beyond the range of a "
              "float becomes inf or -inf; nan) on " +
                  linesPhrase(found.read.nonFinite) + ": players make noise or silence of it",
              "check the simulation for convergence (ngspice: .options reltol, a smaller tstep) "
              "and export again");
  }
  judgeFigures(judge);
  const bool shifted = std::any_of(found.shape.shifts.begin(), found.shape.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  if (!judge.textBroken && !shifted) judgeChannels(judge);
  judgeFidelity(judge);
}

void takeFigures(const ExportFindings& found, Judgement& check) {
  check.recordCount = static_cast<std::int32_t>(found.read.records);
  check.startTime = found.read.startTime;
  check.sampleRate = deriveSampleRate(check.recordCount, found.read.startTime, found.read.lastTime);
  check.reportFigures = reportFiguresText(check.recordCount, check.sampleRate, check.startTime);
}

void takeLineFigures(const ExportFindings& found, Judgement& check) {
  check.lineCount = found.shape.lines;
  check.dataLineCount = found.shape.dataLines;
  check.left = {found.read.left.peak, found.read.left.beyondFullScale};
  check.right = {found.read.right.peak, found.read.right.beyondFullScale};
  check.runCount = found.time.runCount;
  check.runs.clear();
  if (found.time.runCount > 1) check.runs = runFigures(found.time);
}

// A file that is not a text export: what it is, and what to do.
void judgeNotText(const FileRecognition& recognised, const FileWords& given, Judgement& check) {
  // The compressed kinds, each with the command that unpacks it.
  struct Unpacking {
    FileKind kind;
    const char* how;
    const char* tool;
  };
  static constexpr Unpacking unpackings[] = {
      {FileKind::gzip, "decompress it and check the text", "gunzip"},
      {FileKind::xz, "decompress it and check the text", "unxz"},
      {FileKind::bzip2, "decompress it and check the text", "bunzip2"},
      {FileKind::zstd, "decompress it and check the text", "unzstd"},
      {FileKind::zip, "unpack it and check the text export it holds", "unzip"},
  };
  std::string fix = "export the simulation's vectors as text (ngspice: wrdata)";
  std::string command;
  for (const Unpacking& unpacking : unpackings) {
    if (unpacking.kind != recognised.kind) continue;
    fix = std::string(unpacking.how) + ": " + unpacking.tool + " " + given.given;
    command = std::string(unpacking.tool) + " " + given.local;
  }
  if (recognised.kind == FileKind::rawfile) {
    fix =
        "export the vectors as text, or give the rawfile to quorlen-check --repair --vectors: "
        "quorlen-check --repair --vectors LEFT,RIGHT " +
        given.given + " > sig.txt";
  }
  const bool compressed = recognised.kind != FileKind::rawfile &&
                          recognised.kind != FileKind::image && recognised.kind != FileKind::binary;
  check.problems.push_back(
      {ProblemKind::notATextExport,
       {},
       "the file is " + recognised.what +
           ", not a text export: the converter would read its bytes as numbers and make noise "
           "of them",
       fix,
       command,
       "This is " + recognised.what + ", not a text export. " +
           (recognised.kind == FileKind::rawfile
                ? std::string("Export the vectors as text, or give the rawfile to quorlen-check "
                              "--repair --vectors.")
            : compressed ? std::string("Decompress it, then check the text it holds.")
                         : std::string("Export the simulation's vectors as text.")),
       {}});
}
