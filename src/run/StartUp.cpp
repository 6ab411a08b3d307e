#include "run/StartUp.h"

#include <clocale>

#include "files/FatalStop.h"
#include "platform/Platform.h"

void startUp() {
  setUpProcess();
  // Only the character classes come from the user's environment; numbers keep ".".
  std::setlocale(LC_CTYPE, "");
  installStops();
}
