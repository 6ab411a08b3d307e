// quorlen-check: tells what quorlen will make of a text export and what to change in it;
// repairs and resamples exports, and makes them of simulators' rawfiles.
#include "check/CheckCommand.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  setUpProcess();
  exitProcess(checkMain(argc, argv));
}
