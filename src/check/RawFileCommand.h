// quorlen-check on a simulator's rawfile: what it holds, or the text export quorlen reads
// made from it (--repair --vectors LEFT,RIGHT).
#pragma once

#include <cstdint>
#include <vector>

#include "base/ByteString.h"

// The options of the command line for a rawfile, their values read by the command line.
struct RawFileOptions {
  bool json = false;
  bool repair = false;
  bool completePoints = false;      // --complete-points: write the points of a cut-short file
  std::vector<ByteString> vectors;  // the texts given with --vectors
  std::uint64_t plot = 0;           // --plot, counting from 1; 0 when not given
  std::uint64_t run = 0;            // --run, counting from 1; 0 when not given
  double rate = 0.0;                // --resample; 0 when not given
};

// True when the file `name` begins as a rawfile does, or is empty and named NAME.raw.
bool isRawFile(const ByteString& name);

// True when an option that only a rawfile takes was given.
inline bool hasRawFileOptions(const RawFileOptions& options) {
  return options.completePoints || !options.vectors.empty() || options.plot != 0;
}

// Runs the command on the rawfile `name`; returns the exit status (0 written, 1 described,
// 2 refused).
int rawFileCommand(const ByteString& name, const RawFileOptions& options);
