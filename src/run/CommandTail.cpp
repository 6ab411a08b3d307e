/*
 * Turns the program's arguments into the input name, the frequency text and the output name.
 */
#include "run/CommandTail.h"

ByteString joinCommandTail(std::span<const ByteString> arguments) {
  ByteString tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  const std::size_t last = tail.find_last_not_of(' ');
  if (last == ByteString::npos) return {};
  tail.erase(last + 1);
  tail.erase(0, tail.find_first_not_of(' '));
  return tail;
}

TailParts splitCommandTail(const ByteString& tail) {
  // No blank leads a tail from joinCommandTail, so "a  5" gives the name "a" and the frequency
  // text " 5".
  const std::size_t blank = tail.find(' ');
  if (blank == ByteString::npos) return {tail, {}, false};
  return {tail.substr(0, blank), tail.substr(blank + 1), true};
}

ByteString outputNameFor(const ByteString& inputName) {
  // Without a "." the whole name is kept; "a.b.txt" gives "a.wav".
  return inputName.substr(0, inputName.find('.')) + ".wav";
}
