// Writes benchmark inputs shaped like real simulator exports.
//   generate_input LAYOUT RECORDS > file
// LAYOUT is spice ("%.15e\t%.15e\t%.15e\n"), short ("%.6g %.6g %.6g\n") or
// csv ("%.9g,%.9g,%.9g\r\n"); the signals are a 440 Hz and a 660 Hz sine at 48 kHz, the
// right one with a little deterministic noise.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_input spice|short|csv RECORDS\n");
    return 2;
  }
  const char* format = nullptr;
  if (std::strcmp(argv[1], "spice") == 0) format = "%.15e\t%.15e\t%.15e\n";
  if (std::strcmp(argv[1], "short") == 0) format = "%.6g %.6g %.6g\n";
  if (std::strcmp(argv[1], "csv") == 0) format = "%.9g,%.9g,%.9g\r\n";
  if (format == nullptr) {
    std::fprintf(stderr, "generate_input: unknown layout %s\n", argv[1]);
    return 2;
  }
  const long records = std::atol(argv[2]);
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  unsigned noise = 12345;
  for (long k = 0; k < records; ++k) {
    const double t = static_cast<double>(k) / 48000.0;
    noise = noise * 1103515245u + 12345u;
    const double jitter = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 1e-3;
    std::printf(format, t, 0.8 * std::sin(2 * std::numbers::pi * 440 * t),
                0.5 * std::sin(2 * std::numbers::pi * 660 * t) + jitter);
  }
  return 0;
}
