/*
 * Folds the values of whole-record lines into a running digest. addValuesOfLine tests and converts
 * a line's fields, then hands the numbers to addLineValues. A refused line leaves count and digest
 * untouched.
 */
#include "check/LineValues.h"

#include "base/BitCast.h"
#include "check/Digest.h"
#include "input/FieldConversion.h"

namespace {

bool between(FieldEnd end) {
  return end == FieldEnd::nextField || end == FieldEnd::comma;
}

}  // namespace

void addLineValues(LineValues& values, bool withTime, double time, float left, float right) {
  ++values.lines;
  // Bit patterns are mixed in, so 0.0 and -0.0 count as different.
  if (withTime) values.digest = mixed(values.digest, bitCast<std::uint64_t>(time));
  values.digest = mixed(values.digest, bitCast<std::uint32_t>(left));
  values.digest = mixed(values.digest, bitCast<std::uint32_t>(right));
}

bool addValuesOfLine(LineValues& values, const ExportLine& line, bool withTime) {
  if (line.fieldCount != 3 || !between(line.ends[0]) || !between(line.ends[1])) return false;
  const FieldNumber<double> time = convertField<double>(line.fields[0]);
  const FieldNumber<float> left = convertField<float>(line.fields[1]);
  const FieldNumber<float> right = convertField<float>(line.fields[2]);
  // A conversion that stops where the field begins has read no number. The time must pass this
  // even when withTime is false.
  const auto read = [](const std::string& field, const char* end) { return end != field.data(); };
  if (!read(line.fields[0], time.end) || !read(line.fields[1], left.end) ||
      !read(line.fields[2], right.end))
    return false;
  addLineValues(values, withTime, time.value, left.value, right.value);
  return true;
}
