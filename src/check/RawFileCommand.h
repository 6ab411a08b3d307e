// quorlen-check on a simulator's rawfile: what it holds, or the text export quorlen reads
// made from it (--repair --vectors LEFT,RIGHT).
#pragma once

#include <vector>

#include "base/ByteString.h"

struct RawFileOptions {
  bool json = false;
  bool repair = false;
  bool completePoints = false;      // --complete-points: write the points of a cut-short file
  std::vector<ByteString> vectors;  // the texts given with --vectors
  std::vector<ByteString> plots;    // with --plot
  std::vector<ByteString> runs;     // with --run
  std::vector<ByteString> rates;    // with --resample
};

// True when the file `name` begins as a rawfile does, or is empty and named NAME.raw.
bool isRawFile(const ByteString& name);

// True when an option that only a rawfile takes was given.
inline bool hasRawFileOptions(const RawFileOptions& options) {
  return options.completePoints || !options.vectors.empty() || !options.plots.empty();
}

// Runs the command on the rawfile `name`; returns the exit status (0 written, 1 described,
// 2 refused).
int rawFileCommand(const ByteString& name, const RawFileOptions& options);
