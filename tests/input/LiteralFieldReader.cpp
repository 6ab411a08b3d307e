#include "input/LiteralFieldReader.h"

#include "input/ReferenceConversion.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int endOfInput = -1;
constexpr std::size_t longestField = 67;

struct LiteralInput {
  explicit LiteralInput(const std::string& read) : bytes(read) {}
  const std::string& bytes;
  std::size_t position = 0;
  bool metEnd = false;
  int putBack[4] = {};
  int putBackCount = 0;
  // Text mode: the file's size, and for each position in `bytes` the CR LF pairs of the file
  // that stand before it as one LF (empty in binary mode, where bytes are the file's).
  std::size_t fileSize = 0;
  std::vector<std::size_t> pairsBefore;
};

int readByte(LiteralInput& in) {
  if (in.putBackCount > 0) return in.putBack[--in.putBackCount];
  if (in.position == in.bytes.size()) {
    in.metEnd = true;
    return endOfInput;
  }
  return static_cast<unsigned char>(in.bytes[in.position++]);
}

void giveBack(LiteralInput& in, int byte) {
  in.putBack[in.putBackCount++] = byte;
}

// The end-of-input test: the file's bytes consumed, both of a CR LF pair once its LF is.
bool atEnd(const LiteralInput& in) {
  if (in.putBackCount > 0) return false;
  if (in.metEnd) return true;
  if (in.pairsBefore.empty()) return in.position >= in.bytes.size();
  return in.position + in.pairsBefore[in.position] >= in.fileSize;
}

bool blankOrTab(int byte) {
  return byte == ' ' || byte == '\t';
}

void afterCarriageReturn(LiteralInput& in) {
  const int next = readByte(in);
  if (next != '\n' && next != endOfInput) giveBack(in, next);
}

// Closing a field that ended on a blank or tab, at the length limit or at end of input, with
// the byte in hand: the blanks and tabs after it, then at most one comma or line end, are
// part of its end; any other byte is given back, to begin the next field.
void closeWith(LiteralInput& in, int byte) {
  if (blankOrTab(byte)) {
    do byte = readByte(in);
    while (blankOrTab(byte));
  }
  if (byte == ',' || byte == '\n' || byte == endOfInput) return;
  if (byte == '\r') {
    afterCarriageReturn(in);
    return;
  }
  giveBack(in, byte);
}

// `start` becomes the offset of the field's first byte (of the byte that ended it, for an
// empty field; the input's length when only blanks came before its end), or npos when the
// end of input came before any byte.
std::string cutField(LiteralInput& in, std::size_t& start) {
  std::string field;
  int byte = readByte(in);
  if (byte == endOfInput) {
    start = std::string::npos;
    return field;
  }
  while (blankOrTab(byte)) byte = readByte(in);
  if (byte == endOfInput) {
    start = in.bytes.size();
    return field;
  }
  start = in.position - 1;
  bool quote = false;
  for (;;) {
    // Outside quotes a blank, tab or comma ends the field; a line end ends it inside quotes
    // too. A quote that comes first opens the quoted part and the next one closes it; a
    // quote after a stored byte is stored as any other byte.
    if (blankOrTab(byte) && !quote) {
      closeWith(in, byte);
      return field;
    }
    if (byte == ',' && !quote) return field;
    if (byte == '\n') return field;
    if (byte == '\r') {
      afterCarriageReturn(in);
      return field;
    }
    if (byte == '"') {
      if (quote) {
        quote = false;
      } else if (field.empty()) {
        quote = true;
      } else {
        field += '"';
      }
    } else {
      field += static_cast<char>(byte);
    }
    // After each byte stored or taken as a quote, the next one is read; the field ends when
    // it holds the longest field's bytes or the input has ended.
    byte = readByte(in);
    if (field.size() == longestField || byte == endOfInput) {
      closeWith(in, byte);
      return field;
    }
  }
}

}  // namespace

namespace {

std::vector<SampleRecord> readLiterally(LiteralInput& in, std::size_t most,
                                        std::vector<std::size_t>* fieldStarts) {
  std::vector<SampleRecord> records;
  std::size_t starts[3];
  while (!atEnd(in) && records.size() < most) {
    SampleRecord record;
    record.time = referenceFieldToNumber64(cutField(in, starts[0]));
    record.left = referenceFieldToNumber32(cutField(in, starts[1]));
    record.right = referenceFieldToNumber32(cutField(in, starts[2]));
    records.push_back(record);
    if (fieldStarts != nullptr) fieldStarts->insert(fieldStarts->end(), starts, starts + 3);
  }
  return records;
}

}  // namespace

std::vector<SampleRecord> literalRecords(const std::string& bytes, std::size_t most,
                                         std::vector<std::size_t>* fieldStarts) {
  LiteralInput in{bytes};
  return readLiterally(in, most, fieldStarts);
}

std::vector<SampleRecord> literalTextModeRecords(const std::string& fileBytes, std::size_t most,
                                                 std::vector<std::size_t>* fieldStarts) {
  // What text mode delivers: the bytes before the first 0x1A, each CR LF pair as its LF.
  std::string delivered;
  std::vector<std::size_t> pairsBefore{0};
  const std::size_t dataEnd = std::min(fileBytes.find('\x1A'), fileBytes.size());
  for (std::size_t at = 0; at < dataEnd; ++at) {
    const bool pair = fileBytes[at] == '\r' && at + 1 < dataEnd && fileBytes[at + 1] == '\n';
    at += pair ? 1 : 0;
    delivered += fileBytes[at];
    pairsBefore.push_back(pairsBefore.back() + (pair ? 1 : 0));
  }
  LiteralInput in{delivered};
  in.fileSize = fileBytes.size();
  in.pairsBefore = pairsBefore;
  return readLiterally(in, most, fieldStarts);
}
