#include "e2e/RunBinary.h"

#include <cstdlib>
#include <filesystem>

#include "support/TempDirectory.h"

namespace {

// One directory for the captured streams of every child of this test process, removed when
// the process ends.
class CaptureDirectory {
 public:
  CaptureDirectory() : path_(TempDirectory::makeUnique("quorlen-capture")), owner_(processId()) {}
  ~CaptureDirectory() {
    // A forked child that ends through exit() must not remove its parent's directory.
    if (processId() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  long owner_;
};

}  // namespace

const std::string& captureDirectory() {
  static const CaptureDirectory directory;
  return directory.path();
}

std::vector<std::string> builtProgramCommand(const std::string& binary,
                                             const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  // A cross build runs the binary under the emulator, as the tests themselves run.
  const std::string emulator = QUORLEN_EMULATOR_COMMAND;
  if (!emulator.empty()) command = {emulator, "-L", QUORLEN_EMULATOR_SYSROOT};
  command.push_back(binary);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> quorlenCommand(const std::vector<std::string>& arguments) {
  return builtProgramCommand(QUORLEN_BINARY, arguments);
}

Child startQuorlen(const std::vector<std::string>& arguments, const RunOptions& options) {
  return startProgram(quorlenCommand(arguments), options);
}

RunResult runQuorlen(const std::vector<std::string>& arguments, const RunOptions& options) {
  return finishQuorlen(startQuorlen(arguments, options));
}
