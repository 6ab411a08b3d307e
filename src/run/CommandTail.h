// The command tail: the arguments joined into one text, split into the input name and the
// frequency text, and the output name derived from the input name.
#pragma once

#include <span>

#include "base/ByteString.h"

// Joins the arguments with one blank between each two, then removes the blanks (byte 32
// only) at the end and at the start.
ByteString joinCommandTail(std::span<const ByteString> arguments);

struct TailParts {
  ByteString inputName;
  ByteString frequencyText;  // empty when the tail holds no blank
  bool hasFrequency = false;
};

// Splits at the first blank: the name before it, everything after it as the frequency text.
TailParts splitCommandTail(const ByteString& tail);

// The input name cut just before its first "." (wherever it stands), followed by ".wav".
ByteString outputNameFor(const ByteString& inputName);
