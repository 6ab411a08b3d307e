// For the page's spectrum: the power spectrum of both channels of a WAV file's samples,
// averaged over Hann-windowed blocks that overlap by half. The page hands the samples over
// in pieces of any length; one complex FFT a block transforms both channels at once (the
// left as the real part, the right as the imaginary part). A plain radix-2 transform is
// enough: ten million records (2,440 blocks of 8,192) take about 0.43 s here against
// 0.72 s for the same transform written in JavaScript, off the page's thread and after the
// WAV file is ready. Built into the page's converter module only.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Spectrum {
  int size = 0;  // samples a block, a power of two
  int bits = 0;  // log2(size)
  double* window = nullptr;
  double* cosines = nullptr;  // cos and sin of 2 pi k / size for k below size / 2
  double* sines = nullptr;
  double* real = nullptr;  // the block being transformed
  double* imaginary = nullptr;
  float* pending = nullptr;  // the interleaved frames of the block being filled
  int filled = 0;            // frames of it filled
  double* power = nullptr;   // 2 * (size / 2 + 1): left bins, then right bins
  int blocks = 0;
  double windowSum = 0;
};

void freeSpectrum(Spectrum* spectrum) {
  std::free(spectrum->window);
  std::free(spectrum->cosines);
  std::free(spectrum->sines);
  std::free(spectrum->real);
  std::free(spectrum->imaginary);
  std::free(spectrum->pending);
  std::free(spectrum->power);
  delete spectrum;
}

unsigned reversed(unsigned value, int bits) {
  unsigned result = 0;
  for (int i = 0; i < bits; ++i) {
    result = result << 1 | (value & 1);
    value >>= 1;
  }
  return result;
}

// In-place iterative radix-2 transform of real + i imaginary.
void transform(const Spectrum& s) {
  const auto n = static_cast<unsigned>(s.size);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned j = reversed(i, s.bits);
    if (j > i) {
      std::swap(s.real[i], s.real[j]);
      std::swap(s.imaginary[i], s.imaginary[j]);
    }
  }
  for (unsigned half = 1; half < n; half <<= 1) {
    const unsigned stride = n / (2 * half);
    for (unsigned start = 0; start < n; start += 2 * half) {
      for (unsigned k = 0; k < half; ++k) {
        const double c = s.cosines[k * stride];
        const double si = -s.sines[k * stride];
        const unsigned a = start + k;
        const unsigned b = a + half;
        const double tr = s.real[b] * c - s.imaginary[b] * si;
        const double ti = s.real[b] * si + s.imaginary[b] * c;
        s.real[b] = s.real[a] - tr;
        s.imaginary[b] = s.imaginary[a] - ti;
        s.real[a] += tr;
        s.imaginary[a] += ti;
      }
    }
  }
}

// Non-finite samples count as silence, so that one inf does not fill every bin.
double finiteOrZero(float value) {
  return std::isfinite(value) ? value : 0.0;
}

// Transforms the filled block, adds its power, and keeps its second half as the next
// block's first.
void addBlock(Spectrum& s) {
  for (int i = 0; i < s.size; ++i) {
    s.real[i] = finiteOrZero(s.pending[2 * i]) * s.window[i];
    s.imaginary[i] = finiteOrZero(s.pending[2 * i + 1]) * s.window[i];
  }
  transform(s);
  // A full-scale sine on a bin reads 1 there: |X| = amplitude * windowSum / 2.
  const double scale = 4.0 / (s.windowSum * s.windowSum);
  const int bins = s.size / 2 + 1;
  for (int k = 0; k < bins; ++k) {
    const int m = (s.size - k) % s.size;
    const double leftReal = (s.real[k] + s.real[m]) / 2;
    const double leftImaginary = (s.imaginary[k] - s.imaginary[m]) / 2;
    const double rightReal = (s.imaginary[k] + s.imaginary[m]) / 2;
    const double rightImaginary = (s.real[m] - s.real[k]) / 2;
    s.power[k] += (leftReal * leftReal + leftImaginary * leftImaginary) * scale;
    s.power[bins + k] += (rightReal * rightReal + rightImaginary * rightImaginary) * scale;
  }
  ++s.blocks;
  const int half = s.size / 2;
  for (int i = 0; i < 2 * half; ++i) s.pending[i] = s.pending[2 * half + i];
  s.filled = half;
}

}  // namespace

// A spectrum of blocks of `size` samples (a power of two from 16 to 2^20), or null when
// the size is not one or the memory runs out.
extern "C" EMSCRIPTEN_KEEPALIVE Spectrum* quorlenSpectrumStart(int size) {
  int bits = 0;
  while (bits < 21 && (1 << bits) < size) ++bits;
  if (size < 16 || size > (1 << 20) || (1 << bits) != size) return nullptr;
  auto* s = new (std::nothrow) Spectrum;
  if (s == nullptr) return nullptr;
  s->size = size;
  s->bits = bits;
  const auto doubles = [](std::size_t count) {
    return static_cast<double*>(std::calloc(count, sizeof(double)));
  };
  s->window = doubles(size);
  s->cosines = doubles(size / 2);
  s->sines = doubles(size / 2);
  s->real = doubles(size);
  s->imaginary = doubles(size);
  s->pending = static_cast<float*>(std::calloc(2 * static_cast<std::size_t>(size), sizeof(float)));
  s->power = doubles(2 * (size / 2 + 1));
  if (!s->window || !s->cosines || !s->sines || !s->real || !s->imaginary || !s->pending ||
      !s->power) {
    freeSpectrum(s);
    return nullptr;
  }
  for (int i = 0; i < size; ++i) {
    s->window[i] = 0.5 - 0.5 * std::cos(2 * pi * i / size);
    s->windowSum += s->window[i];
  }
  for (int k = 0; k < size / 2; ++k) {
    s->cosines[k] = std::cos(2 * pi * k / size);
    s->sines[k] = std::sin(2 * pi * k / size);
  }
  return s;
}

// Adds `frames` interleaved left/right frames.
extern "C" EMSCRIPTEN_KEEPALIVE void quorlenSpectrumAdd(Spectrum* s, const float* frames,
                                                        int count) {
  for (int i = 0; i < count; ++i) {
    s->pending[2 * s->filled] = frames[2 * i];
    s->pending[2 * s->filled + 1] = frames[2 * i + 1];
    if (++s->filled == s->size) addBlock(*s);
  }
}

// The average power of each bin, size / 2 + 1 of the left then as many of the right, and
// in *blocks the blocks averaged (0: the samples did not fill one block). Asked once, as
// the last step before quorlenSpectrumEnd.
extern "C" EMSCRIPTEN_KEEPALIVE const double* quorlenSpectrumPower(Spectrum* s, int* blocks) {
  *blocks = s->blocks;
  if (s->blocks > 0) {
    const int values = 2 * (s->size / 2 + 1);
    for (int k = 0; k < values; ++k) s->power[k] /= s->blocks;
  }
  return s->power;
}

extern "C" EMSCRIPTEN_KEEPALIVE void quorlenSpectrumEnd(Spectrum* s) {
  freeSpectrum(s);
}
