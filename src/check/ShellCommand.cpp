/*
 * Builds file names for command lines: one quoted where the shell needs it, one derived from
 * another.
 */
#include "check/ShellCommand.h"

std::string shellWord(const std::string& given) {
  const std::string name = given.starts_with('-') ? "./" + given : given;
  const bool plain = !name.empty() &&
                     name.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-:") ==
                         std::string::npos;
  if (plain) return name;
  std::string word = "'";
  // A quote closes the word, follows escaped and reopens it: it's becomes 'it'\''s'.
  for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string besideName(const std::string& name, const std::string& suffix) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // Dots in a directory or leading the name start no extension: a.b/c gives a.b/c-x.
  if (dot == std::string::npos || dot <= base) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}
