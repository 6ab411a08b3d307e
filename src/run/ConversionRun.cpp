#include "run/ConversionRun.h"

#include <cstdint>

#include "files/FatalStop.h"
#include "files/FileChannel.h"
#include "files/SameFile.h"
#include "input/RecordBatches.h"
#include "input/TextToNumber.h"
#include "report/ReportFigures.h"
#include "report/ReportPrinter.h"
#include "run/CommandTail.h"
#include "run/SampleBytes.h"
#include "run/SampleRate.h"
#include "run/WavHeader.h"

namespace {

constexpr unsigned itemMask = blankAfterInteger;

void stopIfFailed(RuntimeError error, StatementLine line) {
  if (error != noRuntimeError) fatalStop(error, line);
}

}  // namespace

void conversionRun(std::span<const ByteString> arguments) {
  const ByteString tail = joinCommandTail(arguments);
  const TailParts parts = splitCommandTail(tail);
  const ByteString& inputName = parts.inputName;
  const float frequency =
      parts.hasFrequency ? static_cast<float>(textToNumber(parts.frequencyText)) : 0.0f;
  const ByteString outputName = outputNameFor(inputName);

  printItem(console, ByteView(inputName), itemMask);
  printItem(console, ByteView(", freq"), itemMask);
  printItem(console, frequency, itemMask);
  printItem(console, ByteView(" Hz,"), itemMask);

  const ChannelOpenResult input = openFileChannel(inputName, ChannelMode::input);
  stopIfFailed(input.error, openInputLine);
  FileChannel& inputChannel = *input.channel;
  const FileIdentity inputIdentity = inputChannel.identity;

  SampleBytes samples;
  std::uint64_t recordCount = 0;
  double startTime = 0.0;
  double lastTime = 0.0;
  // Of the times only the first and the last take part in the rate: those between are cut,
  // not converted.
  readRecordBatches(
      inputChannel, BatchTimes::firstAndLast, [&](const SampleRecord* batch, std::size_t count) {
        if (recordCount == 0) startTime = batch[0].time;
        lastTime = batch[count - 1].time;
        // Samples beyond what a WAV file can describe are counted but not kept,
        // because such a run stops before the output is written.
        const std::uint64_t room =
            recordCount < mostFramesDescribed ? mostFramesDescribed - recordCount : 0;
        appendSampleFrames(samples, batch, count < room ? count : static_cast<std::size_t>(room));
        recordCount += count;
        return true;
      });
  stopIfFailed(closeFileChannel(inputChannel), closeInputLine);

  const auto count = static_cast<std::int32_t>(recordCount);
  const float sampleRate = deriveSampleRate(count, startTime, lastTime);
  reportFigureItems(count, sampleRate, startTime,
                    [](auto item, unsigned mask) { printItem(console, item, mask); });

  const WavHeader header = buildWavHeader(sampleRate, frequency, startTime, count);

  // Writing over the input would destroy it, and a file too long for the 32-bit sizes
  // would get a header that lies; neither output is created.
  if (nameMayDesignateFile(outputName, inputIdentity) || !wavSizeFits(header, recordCount)) {
    fatalStop(illegalFunctionCall, openOutputLine);
  }

  const ChannelOpenResult output = openFileChannel(outputName, ChannelMode::output);
  stopIfFailed(output.error, openOutputLine);
  printItem(PrintTarget{output.channel}, ByteView(header), itemMask);
  printItem(PrintTarget{output.channel}, sampleBytesView(samples), itemMask);
  stopIfFailed(closeFileChannel(*output.channel), closeOutputLine);
  releaseSampleBytes(samples);
  exitSequence(0);
}
