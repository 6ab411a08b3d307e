#include "run/StartUp.h"

#include <cfenv>
#include <clocale>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "files/FatalStop.h"

void startUp() {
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
