// The yardstick: a plain, correct single-core converter. It reads the file in 1 MiB blocks,
// cuts fields at blanks, tabs, commas, CR and LF, converts each with fast_float, keeps left
// and right as floats in a buffer reserved from the file size, and writes a two-channel
// float WAV file.  Usage: baseline INPUT OUTPUT
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  struct stat status {};
  fstat(in, &status);
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(status.st_size) / 8);

  std::vector<char> block(1 << 20);
  std::string carry;  // a field cut by the end of a block
  long field = 0;
  double first = 0, last = 0;
  auto convert = [&](const char* begin, const char* end) {
    if (field % 3 == 0) {
      double time = 0;
      fast_float::from_chars(begin, end, time);
      if (field == 0) first = time;
      last = time;
    } else {
      float value = 0;
      fast_float::from_chars(begin, end, value);
      samples.push_back(value);
    }
    ++field;
  };
  ssize_t got;
  while ((got = read(in, block.data(), block.size())) > 0) {
    const char* p = block.data();
    const char* end = p + got;
    while (p < end) {
      const char* start = p;
      while (p < end && !isSeparator(*p)) ++p;
      if (p == end) {
        carry.append(start, p);
        break;
      }
      if (!carry.empty()) {
        carry.append(start, p);
        convert(carry.data(), carry.data() + carry.size());
        carry.clear();
      } else if (p > start) {
        convert(start, p);
      }
      ++p;
    }
  }
  if (!carry.empty()) convert(carry.data(), carry.data() + carry.size());
  close(in);

  const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / 2);
  const double rate = frames > 1 ? (frames - 1) / (last - first) : 0;
  const auto sampleRate = static_cast<std::uint32_t>(rate + 0.5);
  std::string header = "RIFF";
  put32(header, 36 + frames * 8);
  header += "WAVEfmt ";
  put32(header, 16);
  put16(header, 3);
  put16(header, 2);
  put32(header, sampleRate);
  put32(header, sampleRate * 8);
  put16(header, 8);
  put16(header, 32);
  header += "data";
  put32(header, frames * 8);
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(samples.data(), sizeof(float), frames * 2, out);
  std::fclose(out);
  std::printf("%s: %u frames, rate %u\n", argv[1], frames, sampleRate);
  return 0;
}
