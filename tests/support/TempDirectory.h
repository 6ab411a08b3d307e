// A temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifdef _WIN32
// Declared by hand, which keeps windows.h and its macros out of the including tests. The signature
// has to agree with the one in windows.h, as a test may include both.
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
inline long processId() {
  return static_cast<long>(GetCurrentProcessId());
}
#else
#include <unistd.h>
inline long processId() {
  return static_cast<long>(getpid());
}
#endif

// Owns one directory from construction to destruction. Copying is deleted, since two owners would
// both remove the same path.
class TempDirectory {
 public:
  TempDirectory() : path_(makeUnique("quorlen-test")) {}
  ~TempDirectory() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes `bytes` into the file `name` and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps "\n" from becoming "\r\n" on Windows.
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }

  // Creates a new directory "PREFIX-XXXXXXXX" in the system's temporary directory.
  static std::string makeUnique(const std::string& prefix) {
    static std::mt19937_64 random(std::random_device{}() ^ static_cast<unsigned>(processId()));
    for (;;) {
      const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                              (prefix + "-" + std::to_string(random() % 100000000));
      std::error_code error;
      // True only if the directory was newly made, so a name already taken leads to another draw.
      if (std::filesystem::create_directory(candidate, error)) return candidate.string();
    }
  }

 private:
  std::filesystem::path path_;
};

inline std::string readWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
