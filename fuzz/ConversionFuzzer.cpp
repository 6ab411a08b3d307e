// textToNumber and both field widths on arbitrary text, checked against the literal reading
// through strtod and strtoll, and the plain-number path against the same reference.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "input/PaddedPlainNumber.h"
#include "input/ReferenceConversion.h"
#include "input/TextToNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  textToNumber(text);
  const std::string field = text.substr(0, 67);
  const double wide = fieldToNumber64(field);
  const float narrow = fieldToNumber32(field);
  if (std::bit_cast<std::uint64_t>(wide) !=
          std::bit_cast<std::uint64_t>(referenceFieldToNumber64(field)) ||
      std::bit_cast<std::uint32_t>(narrow) !=
          std::bit_cast<std::uint32_t>(referenceFieldToNumber32(field))) {
    __builtin_trap();
  }
  PlainNumber number;
  const char* const end = field.data() + field.size();
  if (readPlainNumber(field.data(), end, number) && number.end == end) {
    if (std::bit_cast<std::uint64_t>(plainNumber64(number)) != std::bit_cast<std::uint64_t>(wide) ||
        std::bit_cast<std::uint32_t>(plainNumber32(number)) !=
            std::bit_cast<std::uint32_t>(narrow)) {
      __builtin_trap();
    }
  }
  return 0;
}
