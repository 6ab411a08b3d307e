/* qemu-user itself crashes (it dies of SIGSEGV, and says nothing) when SIGILL, SIGFPE or
 * SIGSEGV is sent to the emulated program with kill while the program changes its signal
 * mask. The program below only changes its mask until the signal has come; run natively it
 * always ends with status 0, under qemu it sometimes does not. signal-mask-crash.sh runs
 * it and counts.
 *
 * Seen with qemu-aarch64 7.2.22 (Debian 1:7.2+dfsg-7+deb12u18), x86-64 host, aarch64
 * guest: SIGILL crashed qemu in 8 of 40 runs, while a program that spins without changing
 * its mask never did (0 of 40); SIGTERM, SIGINT and SIGABRT never crash it. A stream of
 * signals crashes it every time, even without the loop's mask changes, since entering and
 * leaving a handler change the mask too. These three signals are the ones qemu takes first
 * for faults of its own; the converter's tests make a run again for this crash only. */
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static volatile sig_atomic_t received;

static void onSignal(int number) {
  (void)number;
  received = 1;
}

int main(int argc, char** argv) {
  const int number = argc > 1 ? atoi(argv[1]) : SIGILL;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  struct sigaction action = {0};
  action.sa_handler = onSignal;
  sigaction(number, &action, NULL);
  write(1, "ready\n", 6);
  while (!received) {
    sigprocmask(SIG_BLOCK, &set, NULL);
    sigprocmask(SIG_UNBLOCK, &set, NULL);
  }
  return 0;
}
