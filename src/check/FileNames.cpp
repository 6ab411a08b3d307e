/*
 * Splits file names at their last separator and last dot and builds new names from the parts.
 * localNameAt finds the separator for both localName and extensionAt, so they agree on where the
 * directory ends.
 */
#include "check/FileNames.h"

#include "platform/Platform.h"
#include "run/CommandTail.h"

namespace {

// Where the extension begins, or npos when the last part of the name has none.
std::size_t extensionAt(const std::string& name) {
  const std::size_t base = localNameAt(name);
  // A dot in the directory or at the start of the last part opens no extension: "../noext" has its
  // last dot at 1 and base 3.
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot <= base ? std::string::npos : dot;
}

}  // namespace

std::string besideName(const std::string& name, const std::string& suffix) {
  const std::size_t dot = extensionAt(name);
  if (dot == std::string::npos) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::string textExportName(const std::string& name) {
  const std::string local = localName(name);
  // Without an extension, npos makes substr keep the whole name.
  const std::string text = local.substr(0, extensionAt(local)) + ".txt";
  return text.starts_with('.') ? "export" + text : text;
}

std::string convertedName(const std::string& name) {
  return outputNameFor(name);
}

std::string localName(const std::string& name) {
  return name.substr(localNameAt(name));
}

std::size_t localNameAt(const std::string& name) {
  const std::size_t slash = name.find_last_of(systemSeparatesAtBackslash ? "/\\" : "/");
  return slash == std::string::npos ? 0 : slash + 1;
}
