#include "check/Repair.h"

#include <algorithm>
#include <vector>

#include "check/ExportLines.h"
#include "check/NumberText.h"
#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"

namespace {

enum class LineVerdict { keep, drop, wrongCount, wordField };

// The three value texts of a line once repaired, or why the line cannot be kept.
LineVerdict repairLine(ExportLine& line) {
  std::vector<std::string>& fields = line.fields;
  // UTF-16 and UTF-32 text: numbers are ASCII, so their bytes are what is left once the
  // zero bytes are gone; a field of zero bytes only was the tail of a character.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string& field = fields[i];
    const bool wasEmpty = field.empty();
    std::erase(field, '\0');
    if (field.empty() && !wasEmpty) continue;
    if (kept != i) {
      fields[kept] = std::move(field);
      line.ends[kept] = line.ends[i];
    }
    ++kept;
  }
  fields.resize(kept);
  line.ends.resize(kept);
  if (line.number == 1 && !fields.empty()) {
    for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
      if (fields[0].starts_with(mark)) fields[0].erase(0, std::char_traits<char>::length(mark));
    }
  }
  // Decimal commas: an integer closed right at a comma and a field that begins with a digit
  // and does not end at a comma are one value, when that leaves three values and no point.
  if (fields.size() > 3 && std::none_of(fields.begin(), fields.end(), [](const std::string& f) {
        return f.find('.') != std::string::npos;
      })) {
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i + 1 < fields.size() && line.ends[i] == FieldEnd::comma && isPlainInteger(fields[i]) &&
          line.ends[i + 1] != FieldEnd::comma && !fields[i + 1].empty() &&
          isDigit(fields[i + 1][0])) {
        joined.push_back(fields[i] + "." + fields[i + 1]);
        ++i;
      } else {
        joined.push_back(fields[i]);
      }
    }
    if (joined.size() == 3) fields = std::move(joined);
  }
  std::size_t numbers = 0;
  for (const std::string& field : fields) numbers += isWholeNumber(field) ? 1 : 0;
  if (numbers == 0 || !isWholeNumber(fields[0])) return LineVerdict::drop;
  if (fields.size() != 3) return LineVerdict::wrongCount;
  if (numbers != 3) return LineVerdict::wordField;
  return LineVerdict::keep;
}

// Short lines of numbers that together hold three values: one record wrapped over lines.
struct WrappedRecord {
  std::vector<std::string> fields;
  std::uint64_t firstLine = 0;
};

bool allNumbers(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const std::string& field) { return isWholeNumber(field); });
}

// The verdict on a line once a record wrapped over lines is joined: a short line begins or
// continues one (drop, for now), the line that completes it is kept as the whole record,
// and one that does not fit makes the record's first line one of a wrong count.
LineVerdict joinWrapped(ExportLine& line, LineVerdict verdict, WrappedRecord& wrapped) {
  const bool shortNumbers =
      verdict == LineVerdict::wrongCount && line.fields.size() < 3 && allNumbers(line.fields);
  if (wrapped.fields.empty()) {
    if (!shortNumbers) return verdict;
    wrapped.fields = line.fields;
    wrapped.firstLine = line.number;
    return LineVerdict::drop;
  }
  if (verdict == LineVerdict::drop) return verdict;
  if (!shortNumbers || wrapped.fields.size() + line.fields.size() > 3) {
    line.number = wrapped.firstLine;
    wrapped = {};
    return LineVerdict::wrongCount;
  }
  wrapped.fields.insert(wrapped.fields.end(), line.fields.begin(), line.fields.end());
  if (wrapped.fields.size() < 3) return LineVerdict::drop;
  line.fields = std::move(wrapped.fields);
  wrapped = {};
  return LineVerdict::keep;
}

struct Run {
  std::uint64_t firstLine = 0;
  std::uint64_t lastLine = 0;
  double firstTime = 0.0;
  double lastTime = 0.0;
  std::string error;  // a line of the run that cannot be written
};

std::string linesText(const std::vector<std::uint64_t>& lines, std::uint64_t total) {
  std::string text = total == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  if (total > lines.size()) text += " and " + std::to_string(total - lines.size()) + " more";
  return text;
}

struct Survey {
  std::vector<Run> runs;
  std::vector<std::uint64_t> wrongCount;
  std::uint64_t wrongCountTotal = 0;
  std::vector<std::uint64_t> wordField;
  std::uint64_t wordFieldTotal = 0;
};

void note(std::vector<std::uint64_t>& lines, std::uint64_t& total, std::uint64_t line) {
  if (lines.size() < 5) lines.push_back(line);
  ++total;
}

ResamplePoint pointOf(const ExportLine& line) {
  return {convertField64(line.fields[0]), static_cast<double>(convertField32(line.fields[1])),
          static_cast<double>(convertField32(line.fields[2])), line.number};
}

// Every line judged; the runs found where time restarts near the start of the run.
bool survey(const ByteString& name, bool checkPoints, Survey& found, std::string& error) {
  LineSource source;
  if (!openLineSource(name, source, error)) return false;
  ExportLine line;
  ResamplePoint previous;
  bool started = false;
  WrappedRecord wrapped;
  while (nextExportLine(source, line)) {
    switch (joinWrapped(line, repairLine(line), wrapped)) {
      case LineVerdict::drop:
        continue;
      case LineVerdict::wrongCount:
        note(found.wrongCount, found.wrongCountTotal, line.number);
        continue;
      case LineVerdict::wordField:
        note(found.wordField, found.wordFieldTotal, line.number);
        continue;
      case LineVerdict::keep:
        break;
    }
    const ResamplePoint point = pointOf(line);
    if (started && point.time < previous.time &&
        point.time <=
            found.runs.back().firstTime + 0.01 * (previous.time - found.runs.back().firstTime)) {
      started = false;  // time restarts: a new run
    }
    if (!started) found.runs.push_back({line.number, line.number, point.time, point.time, {}});
    std::string& runError = found.runs.back().error;
    if (runError.empty()) {
      if (checkPoints) {
        runError = pointRefusal(point, previous, started);
      } else if (started && point.time < previous.time) {
        runError = "line " + std::to_string(line.number) + ": the time stamp goes backwards";
      }
    }
    found.runs.back().lastLine = line.number;
    found.runs.back().lastTime = point.time;
    previous = point;
    started = true;
  }
  if (!wrapped.fields.empty()) note(found.wrongCount, found.wrongCountTotal, wrapped.firstLine);
  if (!closeLineSource(source)) {
    error = "reading it failed";
    return false;
  }
  return true;
}

std::string runsText(const std::vector<Run>& runs) {
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(i + 1) + ": lines " +
            std::to_string(runs[i].firstLine) + "-" + std::to_string(runs[i].lastLine);
  }
  return text;
}

}  // namespace

bool repairExport(const ByteString& name, const RepairRequest& request, OutputWriter write,
                  std::string& error) {
  Survey found;
  if (!survey(name, request.resample, found, error)) return false;
  if (found.wrongCountTotal > 0) {
    error = linesText(found.wrongCount, found.wrongCountTotal) +
            " hold(s) a value too many or too few, which cannot be mended for certain; mend "
            "them and repair again";
    return false;
  }
  if (found.wordFieldTotal > 0) {
    error = linesText(found.wordField, found.wordFieldTotal) +
            ": a field holds no number, whose value cannot be known; mend or delete the line(s)";
    return false;
  }
  if (found.runs.empty()) {
    error = "it holds no data line";
    return false;
  }
  if (found.runs.size() > 1 && request.run == 0) {
    error = "it holds " + std::to_string(found.runs.size()) + " runs (" + runsText(found.runs) +
            "); name the one to keep with --run N";
    return false;
  }
  if (request.run > found.runs.size()) {
    error =
        "there is no run " + std::to_string(request.run) + "; the runs are " + runsText(found.runs);
    return false;
  }
  const Run run = found.runs[request.run == 0 ? 0 : request.run - 1];
  if (!run.error.empty()) {
    error = run.error;
    return false;
  }
  if (request.resample) {
    error = resampleRefusal(request.rate, run.firstTime, run.lastTime);
    if (!error.empty()) return false;
  }
  LineSource source;
  if (!openLineSource(name, source, error)) return false;
  GridWriter grid;
  grid.rate = request.rate;
  grid.write = write;
  std::string text;
  bool failed = false;
  ExportLine line;
  ResamplePoint previous;
  bool started = false;
  WrappedRecord wrapped;
  while (nextExportLine(source, line)) {
    if (line.number < run.firstLine) continue;
    if (line.number > run.lastLine && wrapped.fields.empty()) break;
    if (joinWrapped(line, repairLine(line), wrapped) != LineVerdict::keep) continue;
    if (request.resample) {
      const ResamplePoint point = pointOf(line);
      error = pointRefusal(point, previous, started);
      if (!error.empty()) break;
      addGridPoint(grid, point);
      previous = point;
      started = true;
      continue;
    }
    text += line.fields[0] + " " + line.fields[1] + " " + line.fields[2] + "\n";
    if (text.size() >= 1 << 16) {
      failed = failed || !write(text);
      text.clear();
    }
  }
  if (!closeLineSource(source) && error.empty()) error = "reading it failed";
  if (!error.empty()) return false;
  failed = request.resample ? !finishGrid(grid) : failed || !write(text);
  if (failed) {
    error = "cannot write the output";
    return false;
  }
  return true;
}
