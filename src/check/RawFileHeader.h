// The header of one plot of a simulator's rawfile: the text up to its "Binary:" or
// "Values:" line, in one-byte characters or in UTF-16LE, and how its data are laid out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/RawFileSource.h"

struct RawVariable {
  std::string name;  // as the header gives it, blanks included
  std::string type;  // as the header gives it: time, voltage, device_current, ...
  // The name --vectors knows it by: its own, or NAME#2, NAME#3, ... for a name (compared
  // without case) that an earlier variable of the plot has too. Unique within the plot.
  std::string vectorName;
  // The values it really holds where ngspice writes "dims=N" for a vector shorter than the
  // plot (the rest it pads with zeros); 0 when the header gives none.
  std::uint64_t heldValues = 0;
};

struct RawPlotHeader {
  bool utf16 = false;  // the header's characters are UTF-16LE
  std::string title;
  std::string date;
  std::string plotname;
  std::string command;  // the simulator's name and version, where it gives them
  bool hasCommand = false;
  std::vector<std::string> flags;  // the words of Flags:, in lower case
  bool complex = false;
  bool stepped = false;
  bool fastaccess = false;
  bool doubleValues = false;  // LTspice's "double": every value 8 bytes
  std::uint64_t variableCount = 0;
  std::uint64_t pointCount = 0;
  // "No. Points:" 0 or less, as ngspice leaves it until the run ends: the points are the
  // ones the data hold, up to the end of the file. pointCount is then 0.
  bool pointsUnknown = false;
  std::string pointCountText;  // the count as the header writes it
  std::vector<RawVariable> variables;
  bool binary = false;           // "Binary:"; otherwise "Values:", the ASCII layout
  bool ltspice = false;          // LTspice wrote it: a 4-byte value beside an 8-byte time, and a
                                 // time whose sign bit its waveform compression may set
  std::uint64_t dataOffset = 0;  // the file position of the first data byte
  bool bigEndian = false;        // binary values stored most significant byte first
};

enum class RawHeaderOutcome { read, noMorePlots, unreadable };

// Reads the header of the plot that begins at the source's position (blank lines before
// it skipped) up to the end of its "Binary:" or "Values:" line. `noMorePlots` when only
// blanks are left; `unreadable` with `error` set when the text is no header this reader
// can lay the data out from.
RawHeaderOutcome readRawPlotHeader(RawFileSource& source, RawPlotHeader& header,
                                   std::string& error);

// The bytes of `variable` in one binary point, and of a whole binary point.
std::uint64_t rawValueBytes(const RawPlotHeader& header, std::size_t variable);
std::uint64_t rawPointBytes(const RawPlotHeader& header);

// The plot's analysis in words when it is not a transient ("an AC analysis", ...), or
// nothing for a transient.
std::string nonTransientKind(const RawPlotHeader& header);

// What kind of quantity a variable is: "time", "voltage", "current", "frequency", or its
// type as written.
std::string rawVariableKind(const RawVariable& variable);

// Case-insensitive equality of ASCII texts.
bool sameNameIgnoringCase(ByteView a, ByteView b);

// The vectors an export is made of when none is named: the first two voltages, or what
// there is beside the time. By the names --vectors takes.
std::vector<std::string> defaultRawVectors(const RawPlotHeader& header);

// The variable that --vectors names `name` (without case), beside the time: its index in
// `index`; false when there is none.
bool findRawVector(const RawPlotHeader& header, const std::string& name, std::size_t& index);

// Text from a header as a terminal may show it: control characters (C0, DEL, C1) and bytes
// that are no UTF-8 as \xHH, the rest as it is.
std::string shownRawText(ByteView text);
