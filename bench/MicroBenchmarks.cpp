// Micro benchmarks of the hot pieces: reading records from a buffered channel, the plain
// number path and the general field conversion, on fields of each export layout.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ScanPadding.h"
#include "files/FileChannel.h"
#include "input/PlainNumber.h"
#include "input/RecordBatches.h"
#include "input/SampleFieldReader.h"
#include "input/TextToNumber.h"

namespace {

struct Layout {
  const char* name;
  const char* format;
};
const Layout layouts[] = {{"spice", "%.15e\t%.15e\t%.15e\n"},
                          {"short", "%.6g %.6g %.6g\n"},
                          {"csv", "%.9g,%.9g,%.9g\r\n"}};

std::string makeInput(const Layout& layout, int records) {
  std::string text;
  char line[128];
  for (int k = 0; k < records; ++k) {
    const double t = k / 48000.0;
    std::snprintf(line, sizeof line, layout.format, t, 0.8 * std::sin(2 * M_PI * 440 * t),
                  0.5 * std::sin(2 * M_PI * 660 * t));
    text += line;
  }
  return text;
}

std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r') {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

// Reads every record of a file in the page cache through a channel.
void readRecords(benchmark::State& state) {
  const Layout& layout = layouts[state.range(0)];
  const std::string text = makeInput(layout, 200000);
  char path[] = "/tmp/quorlen-bench-XXXXXX";
  const int descriptor = mkstemp(path);
  if (write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  close(descriptor);
  std::int64_t records = 0;
  for (auto _ : state) {
    FileChannel& channel = *openFileChannel(path, ChannelMode::input).channel;
    float sink = 0;
    // As the conversion run reads: in batches while the records lie in the buffer, the
    // times between a batch's first and last cut, not converted.
    readRecordBatches(channel, BatchTimes::firstAndLast,
                      [&](const SampleRecord* batch, std::size_t count) {
                        for (std::size_t i = 0; i < count; ++i) sink += batch[i].left;
                        records += static_cast<std::int64_t>(count);
                        return true;
                      });
    benchmark::DoNotOptimize(sink);
    closeFileChannel(channel);
  }
  unlink(path);
  state.SetLabel(layout.name);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(records);
}
BENCHMARK(readRecords)->DenseRange(0, 2);

// Converts every field of the layout's typical fields with `convert`; with `padded`, each
// field is followed by the zero bytes that the reader's buffer has behind its text.
template <typename Convert>
void convertFields(benchmark::State& state, Convert convert, bool padded = false) {
  const Layout& layout = layouts[state.range(0)];
  std::vector<std::string> fields = fieldsOf(makeInput(layout, 20000));
  if (padded) {
    for (std::string& field : fields) field.append(scanPadding, '\0');
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    double sink = 0;
    for (const std::string& field : fields) {
      sink += convert(field);
      bytes += static_cast<std::int64_t>(field.size() - (padded ? scanPadding : 0));
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetLabel(layout.name);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fields.size()));
}

void plainNumberPath(benchmark::State& state) {
  convertFields(
      state,
      [](const std::string& field) {
        PlainNumber number;
        return scanPlainNumber(field.data(), number) ? plainNumber64(number) : 0.0;
      },
      true);
}
BENCHMARK(plainNumberPath)->DenseRange(0, 2);

void generalFieldConversion(benchmark::State& state) {
  convertFields(state, [](const std::string& field) { return fieldToNumber64(field); });
}
BENCHMARK(generalFieldConversion)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
