// The fields of the one pass over an export that tell of its text: the number styles of a
// field that was not read as a plain number, zero bytes, and the fields of the first data
// lines, by column.
#include "check/NumberStyles.h"
#include "check/Step3FindingsWalk.h"
#include "check/TextEscaping.h"
#include "input/FieldConversion.h"
#include "input/FieldLimits.h"

namespace findings {

// Zero bytes at the end of a field, and whether they may go on to the end of the file.
void followZeroBytes(Walk& walk, const SeenField& field) {
  ZeroRun& run = walk.at.zeros;
  const ByteView text = field.text;
  const std::size_t last = text.find_last_not_of('\0');
  const std::size_t zeros = last == ByteView::npos ? text.size() : text.size() - 1 - last;
  if (zeros == 0) {
    run.open = false;
    return;
  }
  if (last == ByteView::npos && run.open && run.lastField + 1 == walk.batch.fieldIndex) {
    run.bytes += zeros;
  } else {
    run.bytes = zeros;
    run.line = walk.at.line.number;
  }
  run.lastField = walk.batch.fieldIndex;
  run.open = text.size() == longestField && field.end == FieldEnd::nextField;
  run.endsInput = field.end == FieldEnd::endOfInput;
}

// The number styles of a field that was not read as a plain number.
void classifyStyles(Walk& walk, const SeenField& field) {
  LineSoFar& line = walk.at.line;
  const ByteView text = field.text;
  // Only bytes from 0x80 on begin a no-break space or a minus sign.
  bool wide = false;
  for (const char c : text) wide |= static_cast<unsigned char>(c) >= 0x80;
  if (wide) {
    if (const NoBreakSpaces style = noBreakSpaceIn(text); style != NoBreakSpaces::none)
      line.noBreakSpace = style;
    line.minusSign = line.minusSign || holdsMinusSign(text);
  }
  if (!field.number) return;
  std::string decimal;
  int power = 0;
  const bool letterAtEnd = (text.back() | 0x20) >= 'a' && (text.back() | 0x20) <= 'z';
  if (letterAtEnd && unitPrefixedNumber(text, decimal, power) && power != 0) {
    line.unitPrefix = true;
    if (walk.found.text.firstUnitPrefixed.empty())
      walk.found.text.firstUnitPrefixed = shownText(text, mostTextKept);
  }
  // "0x", after a sign or not.
  const bool hex = text.size() > 2 && ((text[1] | 0x20) == 'x' || (text[2] | 0x20) == 'x');
  if (hex && hexFloatNumber(text, decimal)) {
    line.hexFloat = true;
    if (walk.found.text.firstHexFloat.empty())
      walk.found.text.firstHexFloat = shownText(text, mostTextKept);
  }
}

// A field of one of the first data lines, for the roles of the columns.
void sampleField(Walk& walk, ByteView text, bool number) {
  ColumnSample& sample = walk.at.sample;
  const std::size_t column = sample.fields++;
  if (column >= mostSampledColumns) return;
  sample.kinds[column] = number         ? FieldKind::number
                         : text.empty() ? FieldKind::empty
                                        : FieldKind::words;
  sample.values[column] = number ? convertField<double>(text).value : 0.0;
}

}  // namespace findings
