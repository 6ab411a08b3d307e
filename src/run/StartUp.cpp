#include "run/StartUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <clocale>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "files/FatalStop.h"

namespace {

// A standard stream that the caller closed is opened on /dev/null, so that no file the run
// opens can take its number: the report or a stop message would otherwise land in the WAV file.
void keepStandardStreamsTaken() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDWR);
  }
}

}  // namespace

void startUp() {
  keepStandardStreamsTaken();
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t control;
  _FPU_GETCW(control);
  control = (control & ~_FPU_EXTENDED) | _FPU_EXTENDED | _FPU_MASK_IM | _FPU_MASK_DM |
            _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(control);
#endif
  std::setlocale(LC_CTYPE, "");
  installStops();
}
