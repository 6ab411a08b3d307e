#include "check/LineView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "input/FieldLimits.h"
#include "platform/Platform.h"

namespace {

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// True when the field's text begins a number: digits, possibly after a sign or a point,
// or a radix form.
bool beginsNumber(ByteView field) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  if (at < field.size() && field[at] == '&' && at + 1 < field.size()) return true;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
  if (at < field.size() && field[at] == '.') ++at;
  return at < field.size() && isDigit(field[at]);
}

// Digits of the mantissa after any leading zeros: how precisely the value was printed.
int mantissaDigits(ByteView field) {
  int digits = 0;
  bool leading = true;
  for (const char c : field) {
    if (c == '.' || c == '+' || c == '-' || c == ' ') continue;
    if (!isDigit(c)) break;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// The bytes that end a field no quote opened: blanks, tabs and commas.
bool isSeparator(char c) {
  return isBlankOrTab(c) || c == ',';
}

// The bytes that are zero among eight, each marked by its top bit (exact for the first one;
// borrows only run upwards from it).
std::uint64_t zeroBytes(std::uint64_t word) {
  return (word - 0x0101010101010101) & ~word & 0x8080808080808080;
}

// The first blank, tab or comma from `at` on, or `limit` when there is none before it.
const char* findSeparator(const char* at, const char* limit) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: a byte equal to a separator gives a zero byte in its XOR.
    while (limit - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t marks = zeroBytes(word ^ 0x2020202020202020) |
                                  zeroBytes(word ^ 0x0909090909090909) |
                                  zeroBytes(word ^ 0x2C2C2C2C2C2C2C2C);
      if (marks != 0) return at + std::countr_zero(marks) / 8;
      at += 8;
    }
  }
  while (at != limit && !isSeparator(*at)) ++at;
  return at;
}

// Blanks after a field, then at most one comma, belong to its end; true when a comma did.
bool closeField(const char*& at, const char* end) {
  while (at != end && isBlankOrTab(*at)) ++at;
  if (at != end && *at == ',') {
    ++at;
    return true;
  }
  return false;
}

// A field that a double quote opens: the quotes that open and close quoted text are taken
// out, and blanks, tabs and commas inside quoted text belong to the field.
void cutQuotedField(const char*& at, const char* end, LineFields& cut) {
  const char* const start = at;
  std::size_t length = 0;
  bool quoted = false;
  bool quotesTaken = false;
  ByteString field;  // the bytes kept, once a quote has been taken out
  while (at != end) {
    const char c = *at;
    if (!quoted && isSeparator(c)) break;
    ++at;
    if (c == '"' && (quoted || length == 0)) {
      if (!quotesTaken) field.assign(start, static_cast<std::size_t>(at - 1 - start));
      quoted = !quoted;
      quotesTaken = true;
    } else {
      if (quotesTaken) field += c;
      ++length;
    }
    if (length == longestField) break;
  }
  if (quotesTaken) {
    cut.fields.push_back(cut.unquoted.emplace_back(std::move(field)));
  } else {
    cut.fields.emplace_back(start, length);
  }
}

}  // namespace

void cutLineFields(ByteView text, bool endsWithLineEnd, LineFields& cut) {
  cut.fields.clear();
  if (!cut.unquoted.empty()) cut.unquoted.clear();
  const char* at = text.data();
  const char* const end = at + text.size();
  bool afterComma = true;  // a line end here would end an empty field
  for (;;) {
    while (at != end && isBlankOrTab(*at)) ++at;
    if (at == end) {
      // The line end (or the end of the file after blanks) closes an empty field.
      if (afterComma && (endsWithLineEnd || !cut.fields.empty() || !text.empty())) {
        cut.fields.emplace_back();
      }
      return;
    }
    if (*at == '"') {
      cutQuotedField(at, end, cut);
    } else {
      // No quote opens it: the bytes up to a separator, or as many as a field can hold.
      const char* const start = at;
      const char* const limit =
          static_cast<std::size_t>(end - at) > longestField ? at + longestField : end;
      at = findSeparator(at, limit);
      cut.fields.emplace_back(start, static_cast<std::size_t>(at - start));
    }
    afterComma = closeField(at, end);
  }
}

LineReader::LineReader(const ByteString& name)
    : file_(std::fopen(systemFileName(name).c_str(), "rb")) {}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::refill() {
  if (ended_) return false;
  filled_ = std::fread(buffer_, 1, sizeof buffer_ - fieldConversionPadding, file_);
  std::memset(buffer_ + filled_, 0, fieldConversionPadding);
  at_ = 0;
  if (filled_ == 0) {
    ended_ = true;
    if (std::ferror(file_)) failed_ = true;
    return false;
  }
  return true;
}

bool LineReader::readLine(ByteView& line) {
  text_.clear();
  for (;;) {
    if (at_ == filled_ && !refill()) {
      line = text_;
      return false;
    }
    const char* const begin = buffer_ + at_;
    const auto left = filled_ - at_;
    const char* stop = static_cast<const char*>(std::memchr(begin, '\n', left));
    const auto* carriageReturn = static_cast<const char*>(
        std::memchr(begin, '\r', static_cast<std::size_t>((stop ? stop : begin + left) - begin)));
    if (carriageReturn != nullptr) stop = carriageReturn;
    if (stop == nullptr) {
      text_.append(begin, left);
      at_ = filled_;
      continue;
    }
    const auto length = static_cast<std::size_t>(stop - begin);
    at_ += length + 1;
    if (*stop == '\r' && at_ == filled_) {
      // The LF that may pair with this CR is in the next block, which replaces this one.
      text_.append(begin, length);
      line = text_;
      if (refill() && buffer_[0] == '\n') at_ = 1;
      return true;
    }
    if (*stop == '\r' && buffer_[at_] == '\n') ++at_;  // CR LF is one line end
    if (text_.empty()) {
      line = ByteView(begin, length);
    } else {
      text_.append(begin, length);
      line = text_;
    }
    return true;
  }
}

// A field of a line that lies in the buffer (most do) is converted there; one of a line that
// crossed the buffer's end, or whose quotes were taken out, from a copy.
bool LineReader::inBuffer(ByteView field) const {
  const std::less_equal<const char*> notAfter;
  return notAfter(buffer_, field.data()) &&
         notAfter(field.data() + field.size(), buffer_ + filled_);
}

double LineReader::timeOf(ByteView field) const {
  return inBuffer(field) ? convertPaddedField64(field) : convertField64(field);
}

float LineReader::valueOf(ByteView field) const {
  return inBuffer(field) ? convertPaddedField32(field) : convertField32(field);
}

bool LineReader::next(ExportLine& line) {
  if (!nextUnconverted(line)) return false;
  convertFields(line);
  return true;
}

bool LineReader::nextUnconverted(ExportLine& line) {
  ByteView text;
  const bool endsWithLineEnd = readLine(text);
  if (!endsWithLineEnd && text.empty()) return false;
  line = ExportLine{};
  line.number = ++number_;
  cutLineFields(text, endsWithLineEnd, cut_);
  const std::vector<ByteView>& fields = cut_.fields;
  line.fieldCount = fields.size();
  line.blank = text.find_first_not_of(" \t") == ByteView::npos;
  for (const ByteView field : fields) {
    if (beginsNumber(field)) {
      line.hasNumber = true;
      break;
    }
  }
  if (!fields.empty()) line.timeDigits = mantissaDigits(fields[0]);
  return true;
}

void LineReader::convertFields(ExportLine& line) const {
  const std::vector<ByteView>& fields = cut_.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Only a line of four values is read as t, a, t, b, which needs the third as a time.
    if (fields.size() == 4 && i == 2) line.thirdTime = timeOf(fields[i]);
    if (i == 0) {
      line.time = timeOf(fields[i]);
      if (!std::isfinite(line.time)) line.allFinite = false;
    } else {
      const float value = valueOf(fields[i]);
      if (i <= 3) line.values[i - 1] = value;
      if (!std::isfinite(value)) line.allFinite = false;
    }
  }
}
