// Byte strings shared by every subsystem: names, texts and the WAV header.
#pragma once

#include <string>
#include <string_view>

// A length-counted run of bytes that may hold zero bytes.
using ByteString = std::string;
// A borrowed view of bytes; used wherever a callee only reads them.
using ByteView = std::string_view;
