// The judgement of the roles of the columns, told by the data of the first lines: which
// column is the time (it rises steadily), which counts the lines, copies the time, is empty
// after a separator at the end of every line, or holds a comment. Where the time is not the
// first of three columns, the remedy keeps the time and the values in their order.
#include <algorithm>
#include <cmath>

#include "check/Step4Judging.h"

namespace {

enum class ColumnRole { time, counter, timeCopy, empty, words, values };

// The columns of lines of `fields` values each, when every sampled line has that many.
constexpr std::size_t leastSampledLines = 8;

bool allOfKind(const std::vector<ColumnSample>& rows, std::size_t column, FieldKind kind) {
  return std::all_of(rows.begin(), rows.end(),
                     [&](const ColumnSample& row) { return row.kinds[column] == kind; });
}

enum class Rise { no, unevenly, steadily };

// How a column rises: not at all (a step back, or no step forward), unevenly, or steadily,
// the steps forward the largest at most ten times the smallest (a time printed with few
// digits repeats itself now and then). A simulator's adaptive steps rise unevenly: they
// begin far below the usual step and grow.
Rise rise(const std::vector<ColumnSample>& rows, std::size_t column) {
  if (!allOfKind(rows, column, FieldKind::number)) return Rise::no;
  double smallest = INFINITY;
  double largest = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double step = rows[i].values[column] - rows[i - 1].values[column];
    if (!(step >= 0)) return Rise::no;
    if (step == 0) continue;
    smallest = std::min(smallest, step);
    largest = std::max(largest, step);
  }
  if (!(largest > 0)) return Rise::no;
  return largest <= 10 * smallest ? Rise::steadily : Rise::unevenly;
}

// Whole numbers, one more every line: cat -n, or an index.
bool counts(const std::vector<ColumnSample>& rows, std::size_t column) {
  if (!allOfKind(rows, column, FieldKind::number)) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double value = rows[i].values[column];
    if (value != std::floor(value)) return false;
    if (i > 0 && value != rows[i - 1].values[column] + 1) return false;
  }
  return true;
}

bool copies(const std::vector<ColumnSample>& rows, std::size_t column, std::size_t time) {
  return allOfKind(rows, column, FieldKind::number) &&
         std::all_of(rows.begin(), rows.end(), [&](const ColumnSample& row) {
           return row.values[column] == row.values[time];
         });
}

std::string roleWords(ColumnRole role, std::size_t column, const std::string& word, bool steady) {
  const std::string name = "column " + std::to_string(column + 1);
  switch (role) {
    case ColumnRole::time:
      return "the time is in " + name +
             (steady ? " (it rises by about one step every line)" : " (it rises every line)");
    case ColumnRole::counter:
      return name + " counts the lines (cat -n, or an index)";
    case ColumnRole::timeCopy:
      return name + " is a copy of the time";
    case ColumnRole::empty:
      return name + " is empty on every line (a separator at the end of each line)";
    case ColumnRole::words:
      return name + " holds words on every line (\"" + word + "\": a comment)";
    case ColumnRole::values:
      break;
  }
  return name + " holds values";
}

}  // namespace

bool judgeColumns(Judge& judge) {
  const std::vector<ColumnSample>& rows = judge.found.shape.columns;
  if (rows.size() < leastSampledLines) return false;
  const std::uint32_t count = rows.front().fields;
  const bool even = std::all_of(rows.begin(), rows.end(),
                                [&](const ColumnSample& row) { return row.fields == count; });
  if (!even || count < 3 || count > mostSampledColumns) return false;
  // The time: the first column that rises steadily and does not count the lines; else the
  // one column that rises at all (adaptive steps), where no other does but copies of it.
  std::size_t time = count;
  std::size_t risingColumns = 0;
  std::size_t firstRising = count;
  for (std::size_t column = 0; column < count; ++column) {
    if (counts(rows, column)) continue;
    const Rise how = rise(rows, column);
    if (how == Rise::steadily && time == count) time = column;
    if (how == Rise::no || (firstRising < count && copies(rows, column, firstRising))) continue;
    if (risingColumns++ == 0) firstRising = column;
  }
  const bool steady = time != count;
  if (!steady && risingColumns == 1) time = firstRising;
  if (time == count || (time == 0 && count == 3)) return false;
  std::vector<ColumnRole> roles(count, ColumnRole::values);
  std::vector<std::uint32_t> values;
  for (std::size_t column = 0; column < count; ++column) {
    ColumnRole& role = roles[column];
    if (column == time)
      role = ColumnRole::time;
    else if (allOfKind(rows, column, FieldKind::empty))
      role = ColumnRole::empty;
    else if (allOfKind(rows, column, FieldKind::words))
      role = ColumnRole::words;
    else if (counts(rows, column))
      role = ColumnRole::counter;
    else if (copies(rows, column, time))
      role = ColumnRole::timeCopy;
    else if (allOfKind(rows, column, FieldKind::number))
      values.push_back(static_cast<std::uint32_t>(column + 1));
    else
      return false;  // numbers on some lines, none on others: no role to tell
  }
  if (values.size() != 2) return false;
  std::string message = std::to_string(count) + " values per line: ";
  bool first = true;
  for (std::size_t column = 0; column < count; ++column) {
    if (roles[column] == ColumnRole::values || (roles[column] == ColumnRole::time && time == 0))
      continue;
    message +=
        (first ? "" : "; ") + roleWords(roles[column], column, judge.found.shape.firstWord, steady);
    first = false;
  }
  const std::vector<std::uint32_t> order{static_cast<std::uint32_t>(time + 1), values[0],
                                         values[1]};
  const bool copied = std::find(roles.begin(), roles.end(), ColumnRole::timeCopy) != roles.end();
  judge.textBroken = true;
  judge.check.valuesPerLine = count;
  judge
      .add(ProblemKind::columnRoles, {judge.found.shape.firstDataLine},
           message +
               ": the converter reads three values at a time, the time first, so the records mix "
               "the columns",
           "keep the time and the two value columns, in that order: columns " +
               std::to_string(order[0]) + ", " + std::to_string(order[1]) + " and " +
               std::to_string(order[2]) +
               (copied ? " (ngspice: set wr_singlescale before wrdata, which writes t a t b)"
                       : " (export only time, left, right)"))
      .remedy.edits.columns = order;
  return true;
}
