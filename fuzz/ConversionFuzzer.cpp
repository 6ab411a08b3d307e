// textToNumber and both field widths on arbitrary text, checked against the literal reading
// through strtod and strtoll, the end of the number's text too; the plain-number path and
// both fixed-width readings against the same results.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ScanPadding.h"
#include "input/FieldConversion.h"
#include "input/FixedWidthNumber.h"
#include "input/PaddedPlainNumber.h"
#include "input/ReferenceConversion.h"
#include "input/TextToNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The result is dropped: on the full input this only shows that the conversion comes back
  // without crashing.
  textToNumber(text);
  // From here on at most the first 67 bytes count, so a 100-byte input is compared on its first
  // 67.
  const std::string field = text.substr(0, 67);
  const double wide = fieldToNumber64(field);
  const float narrow = fieldToNumber32(field);
  // Bits are compared instead of values, since == would call two identical NaNs different and let
  // 0.0 pass for -0.0.
  if (std::bit_cast<std::uint64_t>(wide) !=
          std::bit_cast<std::uint64_t>(referenceFieldToNumber64(field)) ||
      std::bit_cast<std::uint32_t>(narrow) !=
          std::bit_cast<std::uint32_t>(referenceFieldToNumber32(field))) {
    __builtin_trap();
  }
  const FieldNumber<double> wideNumber = convertField<double>(field);
  const FieldNumber<float> narrowNumber = convertField<float>(field);
  const std::size_t numberEnd = referenceFieldEnd(field);
  if (std::bit_cast<std::uint64_t>(wideNumber.value) != std::bit_cast<std::uint64_t>(wide) ||
      std::bit_cast<std::uint32_t>(narrowNumber.value) != std::bit_cast<std::uint32_t>(narrow) ||
      static_cast<std::size_t>(wideNumber.end - field.data()) != numberEnd ||
      static_cast<std::size_t>(narrowNumber.end - field.data()) != numberEnd) {
    __builtin_trap();
  }
  // The fixed-width readings, where they take the text, as the plain-number path reads it.
  std::string padded = field;
  // The scans below take no end pointer and rely on these zero bytes to stop, so they get a padded
  // copy while field keeps its true length.
  padded.append(scanPadding, '\0');
  PlainNumber plain;
  const bool plainRead = scanPlainNumber(padded.data(), plain);
  PlainNumber fixed;
  // The demand runs one way: the fixed-width scan may decline text that the plain path takes, but
  // what it accepts the plain path must accept too, with the same end and the same bits.
  if (scanFixedWidth<false>(padded.data(), fixed) &&
      (!plainRead || fixed.end != plain.end ||
       std::bit_cast<std::uint64_t>(fixed.value) != std::bit_cast<std::uint64_t>(plain.value))) {
    __builtin_trap();
  }
  if constexpr (fixed_width::haveVectors) {
    if (scanFixedWidth<true>(padded.data(), fixed) &&
        (!plainRead || fixed.end != plain.end ||
         std::bit_cast<std::uint64_t>(fixed.value) != std::bit_cast<std::uint64_t>(plain.value))) {
      __builtin_trap();
    }
  }
  PlainNumber number;
  const char* const end = field.data() + field.size();
  // This reading is given its end and so needs no padding. It is compared only when it used up the
  // whole field; a refusal or an early stop is accepted.
  if (readPlainNumber(field.data(), end, number) && number.end == end) {
    if (std::bit_cast<std::uint64_t>(plainNumber64(number)) != std::bit_cast<std::uint64_t>(wide) ||
        std::bit_cast<std::uint32_t>(plainNumber32(number)) !=
            std::bit_cast<std::uint32_t>(narrow)) {
      __builtin_trap();
    }
  }
  return 0;
}
