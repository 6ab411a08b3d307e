#include "input/LiteralFieldReader.h"

#include "input/ReferenceConversion.h"

namespace {

constexpr int endOfInput = -1;
constexpr std::size_t longestField = 67;

struct LiteralInput {
  const std::string& bytes;
  std::size_t position = 0;
  bool metEnd = false;
  int putBack[4] = {};
  int putBackCount = 0;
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

bool atEnd(const LiteralInput& in) {
  if (in.putBackCount > 0) return false;
  if (in.metEnd) return true;
  return in.position >= in.bytes.size();
}

bool blankOrTab(int byte) {
  return byte == ' ' || byte == '\t';
}

void afterCarriageReturn(LiteralInput& in) {
  const int next = readByte(in);
  if (next != '\n' && next != endOfInput) giveBack(in, next);
}

// Step 4: closing a field that ended on a blank or tab, the length limit or end of input.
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
    // Step 2, the table.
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
    // Step 3.
    byte = readByte(in);
    if (field.size() == longestField || byte == endOfInput) {
      closeWith(in, byte);
      return field;
    }
  }
}

}  // namespace

std::vector<SampleRecord> literalRecords(const std::string& bytes, std::size_t most,
                                         std::vector<std::size_t>* fieldStarts) {
  LiteralInput in{bytes};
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
