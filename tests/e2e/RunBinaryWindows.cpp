// Children on Windows: CreateProcess with the standard handles redirected to files.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"
#include "support/UnderWine.h"

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& argument) {
  // Backslashes are held back until the next character is known, because the parser treats them as
  // escapes only before a quote. In a\b the single one is written unchanged.
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Doubling keeps the held backslashes literal and the extra one escapes the quote: one
    // backslash before a quote becomes 1 * 2 + 1 = 3.
    if (c == '"') backslashes = backslashes * 2 + 1;
    text.append(backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  return text + "\"";
}

// A UTF-8 text as the UTF-16 the wide calls take, so that an argument reaches the child as the
// same characters whatever the test program's own code page is.
std::wstring wide(const std::string& text) {
  // MultiByteToWideChar rejects a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted; the wstring
  // supplies its own.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The TRUE in the security attributes lets a child inherit the handle. Writing creates or empties
// the file; reading needs an existing one.
HANDLE inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Child startProgram(const std::vector<std::string>& command, const RunOptions& options) {
  // Numbers each start, so children running at the same time never share capture files.
  static std::atomic<int> serial{0};
  const std::string stem = captureDirectory() + "\\run" + std::to_string(serial++);
  Child child{nullptr, stem + ".out", stem + ".err", command, options};
  std::string commandLine;
  for (const std::string& word : command) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine.append(quoted(word));
  }

  const HANDLE in =
      inheritable(options.standardInputPath.empty() ? "NUL" : options.standardInputPath, false);
  // Created even when output goes elsewhere, so that finishQuorlen finds an empty capture to read
  // and remove.
  HANDLE out = inheritable(child.outputPath, true);
  if (!options.standardOutputPath.empty()) {
    CloseHandle(out);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    // FILE_APPEND_DATA without general write access makes every write land at the end of the file.
    out = CreateFileA(options.standardOutputPath.c_str(),
                      options.appendStandardOutput ? FILE_APPEND_DATA : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                      options.appendStandardOutput ? OPEN_ALWAYS : CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  const HANDLE err = inheritable(child.errorPath, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = options.closeStandardOutput ? nullptr : out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line in place, so it needs a writable buffer.
  std::wstring wideLine = wide(commandLine);
  const std::wstring directory = wide(options.directory);
  if (CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    // The process handle stays open for finishQuorlen to wait on and close. After a failed start
    // pid remains null.
    CloseHandle(process.hThread);
    child.pid = process.hProcess;
  }
  // The child has its own inherited copies; leaving these open would also pass them to later
  // children.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  return child;
}

RunResult finishQuorlen(const Child& child, int patienceMs) {
  RunResult result;
  if (child.pid != nullptr) {
    const DWORD waited =
        WaitForSingleObject(child.pid, patienceMs > 0 ? static_cast<DWORD>(patienceMs) : INFINITE);
    // Termination is asynchronous, hence the second wait before the captures are read. The 255 is
    // not reported: exitStatus stays -1.
    if (waited != WAIT_OBJECT_0) TerminateProcess(child.pid, 255);
    WaitForSingleObject(child.pid, INFINITE);
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(child.pid, &code)) {
      result.exitStatus = static_cast<int>(code);
    }
    CloseHandle(child.pid);
  }
  result.standardOutput = readWholeFile(child.outputPath);
  result.standardError = readWholeFile(child.errorPath);
  std::filesystem::remove(child.outputPath);
  std::filesystem::remove(child.errorPath);
  // On a loaded machine Wine now and then fails to start a process: it ends with status 1
  // before the program has written a byte, which the programs here never do. Once more.
  if (runningUnderWine() && result.exitStatus == 1 && result.standardOutput.empty() &&
      result.standardError.empty() && !child.options.closeStandardOutput &&
      !child.command.empty()) {
    std::fprintf(stderr,
                 "under Wine: '%s' ended with status 1 and no output, as when Wine fails "
                 "to start a process; running it once more\n",
                 child.command.front().c_str());
    // The new start takes a new serial and fresh captures. With its command cleared, the condition
    // above cannot hold again, so the recursion ends after one retry.
    Child again = startProgram(child.command, child.options);
    again.command.clear();  // only once
    return finishQuorlen(again, patienceMs);
  }
  return result;
}
