// Prints what this build makes of numbers, one line of output per line of input, so that
// two builds (the WebAssembly one and the native one) can be compared byte for byte:
//   "t TEXT"  the bits of the field's double and float and of the plain decimal reading,
//             and where the field conversion ends the number's text at each width;
//   "b HEX"   the short forms of the double with those bits and of the float with the low
//             32 of them, and the shortest text of both.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/BitCast.h"
#include "base/FloatChars.h"
#include "input/DecimalConversion.h"
#include "input/FieldConversion.h"
#include "report/NumberToText.h"

namespace {

std::string shortest(auto value) {
  char text[64];
  return std::string(text, shortestFloatChars(text, text + sizeof text, value).ptr);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.size() < 2) continue;
    const std::string rest = line.substr(2);
    if (line[0] == 't') {
      const FieldNumber<double> wide = convertField<double>(rest);
      const FieldNumber<float> narrow = convertField<float>(rest);
      std::printf("%016llx %08x %016llx %d %d\n",
                  static_cast<unsigned long long>(bitCast<std::uint64_t>(wide.value)),
                  static_cast<unsigned>(bitCast<std::uint32_t>(narrow.value)),
                  static_cast<unsigned long long>(bitCast<std::uint64_t>(decimalToDouble(rest))),
                  static_cast<int>(wide.end - rest.data()),
                  static_cast<int>(narrow.end - rest.data()));
    } else if (line[0] == 'b') {
      const auto bits = static_cast<std::uint64_t>(std::stoull(rest, nullptr, 16));
      const auto wide = bitCast<double>(bits);
      const auto narrow = bitCast<float>(static_cast<std::uint32_t>(bits));
      std::printf("[%s] [%s] [%s] [%s]\n", shortForm(wide).c_str(), shortForm(narrow).c_str(),
                  shortest(wide).c_str(), shortest(narrow).c_str());
    }
  }
}
