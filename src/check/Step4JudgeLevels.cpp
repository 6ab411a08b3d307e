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

// The vector a channel holds, as the header line names it; a word that stands for it when
// none does.
std::string vectorName(const Judge& judge, bool left) {
  // Messages and the `let` commands in the fixes need a word in every case. So a header without
  // usable names still gives a readable line such as "let left = LEFT/4", where the user puts the
  // vector in place of the word.
  const std::string& name = left ? judge.check.leftVector : judge.check.rightVector;
  if (!name.empty()) return name;
  return left ? "LEFT" : "RIGHT";
}

// The vectors by the header line's names ("time v(in) v(out)", or t a t b's "time v(a) time
// v(b)", or "time v(in)" for a value in both channels).
void takeVectorNames(const ShapeFindings& shape, Judgement& check) {
  std::vector<std::string> names = shape.headerFields;
  // The names go into `let` commands unquoted, so quotes around a header field are dropped first.
  // The work is done on a copy; the findings keep the fields as read.
  for (std::string& name : names) std::erase(name, '"');
  if (names.size() < 2 || names.size() > 4) return;
  check.leftVector = names[1];
  // With two fields the single value serves both channels, so index 1 is taken again. With three
  // the last is index 2. With four it is index 3, which steps over the second time column of t a t
  // b.
  check.rightVector = names[names.size() == 2 ? 1 : names.size() - 1];
}

// What the values of a channel do.
struct ChannelLevel {
  bool left = true;
  // Points at the channel's figures inside the findings and owns nothing, so the findings must
  // outlive the level. It must be set before constant() is called, which reads through it; levelOf
  // does so.
  const ChannelFigures* figures = nullptr;
  double mean = 0.0;
  double swing = 0.0;   // the largest distance from the mean
  bool offset = false;  // a level larger than the swing around it
  double needed = 0.0;  // the peak to bring within full scale: of the swing around an offset
  bool beyond = false;
  bool constant() const { return figures->smallest == figures->largest; }
};

// Needs a channel with at least one finite value, since the mean divides by their count;
// judgeChannels leaves out channels without one. The level keeps the address of `channel`, so a
// temporary must not be passed.
ChannelLevel levelOf(const ChannelFigures& channel, bool left) {
  ChannelLevel level;
  level.left = left;
  level.figures = &channel;
  level.mean = channel.sum / static_cast<double>(channel.finite);
  // The larger of the two distances, as a signal need not be symmetric around its mean. With
  // values from 2.3 to 2.8 and a mean of 2.5 the swing is 0.3, and as 2.5 is larger than that, the
  // channel counts as offset.
  level.swing = std::max(channel.largest - level.mean, level.mean - channel.smallest);
  // A level larger than the swing around it: a biased stage, not a signal that wanders.
  // A channel that does not move is silent whatever its level.
  level.offset =
      std::fabs(level.mean) > 0.05 && std::fabs(level.mean) > level.swing && level.swing > 0;
  // An offset is to be subtracted anyway, so only the swing has to fit. A channel around 2.5 that
  // swings by 0.3 needs 0.3 and is not beyond full scale, although its peak is 2.8.
  level.needed = level.offset ? level.swing : channel.peak;
  // For an offset channel the swing alone decides, because its count of samples beyond full scale
  // includes the level itself. Without an offset there must also be at least one counted sample.
  level.beyond = level.needed > 1.0 && (level.offset || channel.beyondFullScale > 0);
  return level;
}

// A channel that never moves: silent, a level within full scale, or a supply node beyond
// it, which no scaling makes a signal.
void judgeConstant(Judge& judge, const ChannelLevel& level) {
  const std::string name = channelName(level.left);
  const std::string& vector = level.left ? judge.check.leftVector : judge.check.rightVector;
  // Smallest and largest are equal here, so either one is the value of the whole channel.
  const double value = level.figures->largest;
  if (value == 0) {
    judge.note(ProblemKind::silentChannel, {},
               "the " + name + " channel is silent: every value is 0");
    return;
  }
  // The size is compared, not the sign, so -0.5 is a mere level as well. Up to and including 1.0
  // it is only a note without a fix; a constant 12 goes on to become a problem below.
  if (std::fabs(value) <= 1.0) {
    judge.note(ProblemKind::constantChannel, {},
               "the " + name + " channel is constant at " + shortFigure(value) +
                   ": it carries no signal, only a level");
    return;
  }
  // The raw vector name is used in this fix, not vectorName: "instead of LEFT" would tell the user
  // nothing, so the phrase is dropped when the header gave no name.
  judge.add(ProblemKind::constantChannel, {},
            "the " + name + " channel is constant at " + shortFigure(value) +
                " (a supply node?): it carries no signal, only a level, and scaling it is no fix",
            "export the node you mean to hear in the " + name + " channel" +
                (vector.empty() ? std::string() : " instead of " + vector));
}

void judgeOffset(Judge& judge, const ChannelLevel& level) {
  const std::string name = channelName(level.left);
  const std::string vector = vectorName(judge, level.left);
  judge.add(ProblemKind::dcOffset, {},
            "the " + name + " channel sits on a DC level of " + shortFigure(level.mean, 4) +
                " (its mean; it swings by " + shortFigure(level.swing, 4) +
                " around it): players and speakers take the level as an offset, and it eats "
                "the headroom",
            "subtract the mean, in ngspice for example: let " + name + " = " + vector + " - mean(" +
                vector + ")");
}

// Channels beyond full scale: each a problem, all mended by one factor for the channels
// that carry a signal, so that their balance stays; values in the tens to a thousand look
// like millivolts.
void judgeFullScale(Judge& judge, const std::vector<ChannelLevel>& levels) {
  // Takes the largest need among the channels that are beyond. Since beyond requires a need above
  // 1.0, a result of 0 can only mean that no channel is, and nothing is reported.
  double needed = 0.0;
  for (const ChannelLevel& level : levels)
    needed = std::max(needed, level.beyond ? level.needed : 0);
  if (needed == 0) return;
  const bool millivolts = needed > 20 && needed <= 1000;
  // Rounding up keeps the scaled peak at or below 1.0: a need of 3.2 gives 4 and a peak of 0.8. A
  // need of 350 counts as millivolts and gives 1000, thus 0.35, while 1500 lies outside that range
  // and is divided by 1500.
  const double factor = millivolts ? 1000 : std::ceil(needed);
  std::string lets;
  // Covers the channels within full scale too, since one factor has to apply to both. With 3.2 on
  // v(a) and 0.5 on v(b) it reads "let left = v(a)/4; let right = v(b)/4". An offset channel has
  // its mean taken away before the division, because the factor was measured on its swing.
  for (const ChannelLevel& level : levels) {
    const std::string vector = vectorName(judge, level.left);
    lets += (lets.empty() ? "let " : "; let ") + std::string(channelName(level.left)) + " = " +
            (level.offset ? "(" + vector + " - mean(" + vector + "))" : vector) + "/" +
            shortFigure(factor);
  }
  const std::string both = levels.size() > 1 ? "both channels" : "the channel";
  for (const ChannelLevel& level : levels) {
    // A channel within full scale appears in the shared `let` commands but gets no problem of its
    // own.
    if (!level.beyond) continue;
    const ChannelFigures& channel = *level.figures;
    judge.add(
        ProblemKind::beyondFullScale, {},
        "the " + std::string(channelName(level.left)) + " channel goes beyond full scale (" +
            countOf(channel.beyondFullScale, "sample", "samples") + ", peak " +
            shortFigure(channel.peak) +
            (level.offset ? ", and " + shortFigure(level.swing) + " once its mean is taken away"
                          : "") +
            "): 1.0 is full scale, and every player clips it" +
            (millivolts ? "; the values look like millivolts" : ""),
        (millivolts ? "make them volts: divide " : "divide ") + both + " by " +
            shortFigure(factor) +
            (levels.size() > 1 ? ", one factor for both, so that their balance stays" : "") +
            ", in ngspice for example: " + lets);
  }
}

// Notes on the channels together: far too quiet to hear, the same vector twice, or a
// balanced pair whose mono sum is silence.
void noteChannels(Judge& judge, const std::vector<ChannelLevel>& levels) {
  // Constant channels never reach this list, so silence is not reported a second time as too
  // quiet. An offset channel cannot be caught either, as its mean alone is above 0.05.
  for (const ChannelLevel& level : levels) {
    if (level.figures->peak < 1e-6)
      judge.note(ProblemKind::quietChannel, {},
                 "the " + std::string(channelName(level.left)) + " channel peaks at " +
                     shortFigure(level.figures->peak) +
                     ", far too quiet to hear (a current in amperes?): scale it up in the "
                     "simulator, e.g. let " +
                     channelName(level.left) + " = " + vectorName(judge, level.left) + "*1e6");
  }
  // The comparisons need two channels that move. Two silent channels are equal as well, but their
  // own notes already say what matters.
  if (levels.size() < 2) return;
  const RecordFindings& read = judge.found.read;
  if (read.equalChannels) {
    judge.note(ProblemKind::identicalChannels, {},
               "the two channels are identical (the same vector twice?): the file is mono");
  } else if (read.oppositeChannels) {
    judge.note(ProblemKind::oppositeChannels, {},
               "the two channels are exactly opposite (a balanced pair?): a mono sum of them is "
               "silence; export their difference, or one of them");
  }
}

std::vector<RunFigures> runFigures(const TimeFindings& time) {
  std::vector<RunFigures> runs;
  for (const TimeRun& run : time.runs) runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  // The list of runs may stop short of the count. The last run is then appended from its own
  // record, so the figures show the first runs and the last one, and those between them are left
  // out.
  if (time.runCount > time.runs.size()) {
    const TimeRun& run = time.lastRun;
    runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  }
  return runs;
}

}  // namespace

Judge judgeOf(const ExportFindings& found, Judgement& check, const ByteString& name) {
  const std::string local = localName(name);
  // The first pair of words is quoted for use in commands, the second is the plain text for
  // looking at the name. Pasting plain words into a command would break it on a blank, and
  // searching quoted ones would find the quotes.
  return Judge{found, check, {shellWord(name), shellWord(local)}, {name, local}};
}

void judgeChannels(Judge& judge) {
  std::vector<ChannelLevel> levels;
  for (const bool left : {true, false}) {
    const ChannelFigures& channel = left ? judge.found.read.left : judge.found.read.right;
    // A channel without a finite value has no mean or peak to judge, and levelOf would divide by
    // zero. judgeRecords reports the non-finite values themselves.
    if (channel.finite == 0) continue;
    const ChannelLevel level = levelOf(channel, left);
    if (level.constant()) {
      judgeConstant(judge, level);
      // Left out of `levels` on purpose: a supply node at 12 would otherwise set the common factor
      // and scale the real signal down with it.
      continue;
    }
    if (level.offset) judgeOffset(judge, level);
    levels.push_back(level);
  }
  // Runs after both channels are measured, because the factor comes from the larger need of the
  // two.
  judgeFullScale(judge, levels);
  noteChannels(judge, levels);
}

void judgeName(Judge& judge) {
  const std::string& name = judge.plain.given;
  const std::string directory = name.substr(0, localNameAt(name));
  const std::string base = name.substr(directory.size());
  if (name.find(' ') != std::string::npos) {
    std::string renamed = base;
    std::replace(renamed.begin(), renamed.end(), ' ', '_');
    judge.add(ProblemKind::outputName, {},
              "the name holds a blank: quorlen takes everything after the first blank as the "
              "frequency, so it cannot be given this name",
              "rename it: mv " + judge.given.given + " " + shellWord(directory + renamed),
              "mv " + shellWord(base) + " " + shellWord(renamed));
    // The blank rules the name out as it stands, so where the WAV file would go is not looked at
    // until the file has been renamed.
    return;
  }
  const std::string output = outputNameFor(name);
  const std::size_t dot = base.find('.');
  const std::string expected = directory + base.substr(0, dot) + ".wav";
  // Compares the converter's output name with the one a user expects beside the file. For
  // runs.v2/amp.txt that is runs.v2/amp.wav, while a cut at the first dot of the whole path gives
  // runs.wav. A leading dot is reported even when both agree, as the part before it is empty and
  // the result would be just ".wav".
  if (output == expected && dot != 0) return;
  // The two cases need different remedies. A name such as .amp.txt gets a word in front and
  // becomes export.amp.txt; otherwise the dot in question is in the directory part, and running
  // from inside that directory takes it out of the name.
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
  // Comes first because it sets the vector names, which the judgements of the channels put into
  // their messages and fixes.
  takeLineFigures(found, judge.check);
  judgeColumns(judge);
  judgeEndMark(judge);
  judgeLines(judge);
  // Runs before the times and the channels, since it settles how many values a line holds and
  // whether wrapped lines still make whole records.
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
  // A wrapped line leaves the records as they were meant. Any other shift puts time stamps into
  // the channels.
  const bool shifted = std::any_of(found.shape.shifts.begin(), found.shape.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  // Peaks, means and swings taken from broken text or shifted records would describe time stamps
  // and stray fields, and the advice on scaling drawn from them would mislead.
  if (!judge.textBroken && !shifted) judgeChannels(judge);
  judgeFidelity(judge);
}

void takeFigures(const ExportFindings& found, Judgement& check) {
  check.recordCount = static_cast<std::int32_t>(found.read.records);
  check.startTime = found.read.startTime;
  // Needs the record count set above, and the report text below needs both. The rate rests on the
  // first and last time stamps of the records, so one stray record at either end changes it.
  check.sampleRate = deriveSampleRate(check.recordCount, found.read.startTime, found.read.lastTime);
  check.reportFigures = reportFiguresText(check.recordCount, check.sampleRate, check.startTime);
}

void takeLineFigures(const ExportFindings& found, Judgement& check) {
  takeVectorNames(found.shape, check);
  check.lineCount = found.shape.lines;
  check.dataLineCount = found.shape.dataLines;
  check.left = {found.read.left.peak, found.read.left.beyondFullScale};
  check.right = {found.read.right.peak, found.read.right.beyondFullScale};
  takeRunFigures(found, check);
}

void takeRunFigures(const ExportFindings& found, Judgement& check) {
  check.runCount = found.time.runCount;
  // Cleared first so that a repeated call leaves no runs of an earlier one. A single run is not
  // listed; only its count is kept.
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
  // The advice for kinds with no entry in the table, such as an image. No command goes with it,
  // because the export has to be made in the simulator.
  std::string fix = "export the simulation's vectors as text (ngspice: wrdata)";
  std::string command;
  for (const Unpacking& unpacking : unpackings) {
    if (unpacking.kind != recognised.kind) continue;
    // The fix for the reader names the file as it was given, while the command uses its local name
    // and so is meant to run in the file's directory.
    fix = std::string(unpacking.how) + ": " + unpacking.tool + " " + given.given;
    command = std::string(unpacking.tool) + " " + given.local;
  }
  if (recognised.kind == FileKind::rawfile) {
    fix =
        "export the vectors as text, or give the rawfile to quorlen-check --repair --vectors: "
        "quorlen-check --repair --vectors LEFT,RIGHT " +
        given.given + " > sig.txt";
  }
  // Found by exclusion: a new FileKind counts as compressed, and gets the advice to decompress it,
  // until it is named here.
  const bool compressed = recognised.kind != FileKind::rawfile &&
                          recognised.kind != FileKind::image && recognised.kind != FileKind::binary;
  // Built by hand, as there is no Judge for a file whose records were not read. The list of lines
  // stays empty because the problem is the whole file.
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
