// For the page: the frequency field read as the converter reads the text after the input
// name, so that the page's harmonics and distortion take the frequency the report line and
// the WAV file carry ("440 Hz", "1.5d3" and "&H1B8" included). Built into the page's
// converter module only.
#include <emscripten/emscripten.h>

#include "input/TextToNumber.h"
#include "run/CommandTail.h"

// The frequency that `quorlen NAME TEXT` takes: 0 where the tail holds none.
extern "C" EMSCRIPTEN_KEEPALIVE float quorlenFrequency(const char* name, const char* text) {
  const ByteString arguments[] = {name, text};
  const TailParts parts = splitCommandTail(joinCommandTail(arguments));
  return parts.hasFrequency ? static_cast<float>(textToNumber(parts.frequencyText)) : 0.0f;
}
