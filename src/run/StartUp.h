// What the process sets up before the run: the floating-point environment, the locale and
// the stops.
#pragma once

// Rounding to nearest with the 64-bit-significand extended precision and every
// floating-point exception masked; the character classes from the user's environment and
// everything else, the decimal point above all, from the "C" locale; the signal and
// out-of-memory stops. Closed standard streams are opened on /dev/null.
void startUp();
