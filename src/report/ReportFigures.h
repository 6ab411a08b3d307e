// The second half of the report line: what the run found in the input.
#pragma once

#include <cstdint>

#include "base/ByteString.h"
#include "report/ReportPrinter.h"

// Gives `item` the record count, "samples, sr", the rate, " Hz, starttime" and the start
// time, in order, each with the flags it is printed with; the last ends the line.
template <typename Item>
void reportFigureItems(std::int32_t recordCount, float sampleRate, double startTime, Item item) {
  item(recordCount, blankAfterInteger);
  item(ByteView("samples, sr"), blankAfterInteger);
  item(sampleRate, blankAfterInteger);
  item(ByteView(" Hz, starttime"), blankAfterInteger);
  item(startTime, blankAfterInteger | endLine);
}

// The same items as the text they are printed as, without the line end.
ByteString reportFiguresText(std::int32_t recordCount, float sampleRate, double startTime);
