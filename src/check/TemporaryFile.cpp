/*
 * Makes, closes and removes a temporary file, and streams a named file to a writer callback. The
 * TemporaryFile struct carries the state: a null file means writing is over, an empty name means
 * nothing is left to remove.
 */
#include "check/TemporaryFile.h"

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/Platform.h"

bool createTemporaryFile(TemporaryFile& temporary) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return false;
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string leaf = "quorlen-check-";
    leaf += std::to_string(random());
    leaf += std::to_string(random());
    leaf += ".txt";
    const std::filesystem::path path = directory / leaf;
    // A name already taken, or one that fopen refuses below, costs one of the 16 attempts.
    if (std::filesystem::exists(path, error)) continue;
    temporary.name = path.string();
    temporary.file = std::fopen(temporary.name.c_str(), "wb");
    if (temporary.file != nullptr) return true;
  }
  return false;
}

bool closeTemporaryWrite(TemporaryFile& temporary) {
  if (temporary.file == nullptr) return true;
  // The error flag is read first, since fclose ends the stream; fclose can itself fail while
  // flushing.
  const bool written = std::ferror(temporary.file) == 0;
  const bool closed = std::fclose(temporary.file) == 0;
  temporary.file = nullptr;
  return written && closed;
}

void removeTemporaryFile(TemporaryFile& temporary) {
  closeTemporaryWrite(temporary);
  if (temporary.name.empty()) return;
  std::error_code error;
  std::filesystem::remove(temporary.name, error);
  // With the name cleared, a second call does nothing.
  temporary.name.clear();
}

bool copyToStandardOutput(const ByteString& name, bool (*write)(ByteView bytes)) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got > 0 && !write(ByteView(buffer, got))) {
      ok = false;
      break;
    }
    // A short read means end or error; ferror tells which.
    if (got < sizeof buffer) break;
  }
  ok = ok && std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}
