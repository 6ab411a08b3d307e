/*
 * Builds the report figures as one string by handing reportFigureItems a visitor that appends each
 * item's text.
 */
#include "report/ReportFigures.h"

#include "report/NumberToText.h"

namespace {

// Holds a reference because reportFigureItems takes its visitor by value: the copy still appends
// to the caller's string.
struct TextItems {
  ByteString& text;
  void operator()(std::int32_t value, unsigned mask) const {
    text += printForm(value, (mask & blankAfterInteger) != 0, false);
  }
  void operator()(ByteView value, unsigned) const { text += value; }
  void operator()(float value, unsigned) const { text += printForm(value).value_or(ByteString{}); }
  void operator()(double value, unsigned) const { text += printForm(value).value_or(ByteString{}); }
};

}  // namespace

ByteString reportFiguresText(std::int32_t recordCount, float sampleRate, double startTime) {
  ByteString text;
  reportFigureItems(recordCount, sampleRate, startTime, TextItems{text});
  return text;
}
