#include "check/FileNames.h"

namespace {

// Where the extension begins, or npos when the last part of the name has none.
std::size_t extensionAt(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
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
  return name.substr(0, extensionAt(name)) + ".txt";
}

std::string localName(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
