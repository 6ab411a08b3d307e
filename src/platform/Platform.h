// Every call this program makes into the operating system, behind one small interface.
// PosixPlatform.cpp implements it for Linux and other POSIX systems, WindowsPlatform.cpp for
// Windows (with WindowsFileIdentity.cpp), WasmPlatform.cpp for WebAssembly; the build
// compiles the one for its system. Nothing outside this folder knows which.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ByteString.h"

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using SystemFile = std::intptr_t;
inline constexpr SystemFile noSystemFile = -1;

// Where a file's identity came from. Identities are comparable only when they come from the
// same place.
enum class IdentitySource : std::uint8_t {
  fileIndex,  // POSIX: device and inode; Windows: 32-bit volume serial number, 64-bit file index
  fileId,     // Windows: 64-bit volume serial number and 128-bit file id, where the volume has them
  finalPath,  // Windows: a 128-bit hash of the file's final path name, when it has no id
  unknown,    // nothing could be had
};

// What tells two names of one file apart from names of two files.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t indexHigh = 0;  // the upper half of a 128-bit file id or hash; 0 otherwise
  IdentitySource source = IdentitySource::fileIndex;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// False only when the two identities tell for certain that they are of two files: so is an
// identity that is unknown, or that came from elsewhere than the other, taken as possibly
// the same file, since writing over a file thought another destroys it.
inline bool mayBeOneFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.source == IdentitySource::unknown || a.source != b.source) return true;
  return a == b;
}

// True where the system reads text input in text mode: a CR LF pair arrives as one LF and
// a 0x1A byte ends the data. The translation itself is portable code in the file layer.
extern const bool systemHasTextMode;

// True where a backslash, too, separates the parts of a path ("C:\runs\sig.txt"), as on
// Windows; "/" does everywhere.
extern const bool systemSeparatesAtBackslash;

// The name as the system is to see it: `name` up to its first zero byte, with every "/"
// turned into a backslash where the system takes that as its separator.
ByteString systemFileName(ByteView name);

// --- Files --------------------------------------------------------------------------------

enum class InputOpenOutcome {
  opened,
  refused,      // the system refused the name, or it names a directory
  notSeekable,  // opened, but its end cannot be sought (a pipe); nothing stays open
};

struct InputFile {
  InputOpenOutcome outcome = InputOpenOutcome::refused;
  SystemFile file = noSystemFile;  // set when opened
  std::uint64_t size = 0;          // the length in bytes, measured by seeking to the end
  FileIdentity identity;
};

// Opens `name` (a system file name) for reading in binary mode, positioned at its first
// byte. Never waits for a writer to appear on a FIFO.
InputFile openInputFile(const ByteString& name);

// Creates `name` or truncates it to length 0, for writing in binary mode; noSystemFile when
// the system refuses.
SystemFile openOutputFile(const ByteString& name);

// The identity of the existing file `name`; false when there is none.
bool identifyFile(const ByteString& name, FileIdentity& identity);

struct ReadResult {
  std::size_t count = 0;  // 0: the end of the file, or a failure
  bool failed = false;
};

// Reads up to `capacity` bytes, retrying interrupted reads.
ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity);

struct WriteResult {
  std::size_t count = 0;  // bytes the file took, to be counted as written
  bool failed = false;
};

// Writes some of [data, data + length): at least one byte unless it fails, waiting while
// the file takes none, for as long as it takes: a slow or paused reader is never a failure.
// A stop that is pending or comes in while it waits ends the process from here, so the
// caller must have counted as written everything written before the call. Once the process
// is ending (holdStopsForEnding), the waits of all writes together last at most half a
// second, and a further stop ends them at once; the write then fails.
// REQUIRES: stops are held, length > 0.
WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length);

// Closes the file; false when the system reports that written data was lost.
bool closeFile(SystemFile file);

// --- Temporary files ----------------------------------------------------------------------

// The folder where temporary files are made: the first of TMPDIR, TMP, TEMP and TEMPDIR that
// is set, else /tmp; on Windows the system's temporary folder. As a name for messages.
ByteString temporaryFolder();

// A file of this process alone in temporaryFolder(), open for reading and writing: created
// exclusively, so that no file or link already there is ever opened, readable and writable
// by its owner only, and without a name from the moment it exists (POSIX: no name at all,
// or unlinked at once; Windows: deleted when its last handle closes), so that no end of the
// process, a kill included, leaves it behind. noSystemFile when none can be made.
SystemFile createTemporaryFile();

// Moves the position of a file made by createTemporaryFile back to its first byte; false
// when it cannot be.
bool rewindFile(SystemFile file);

// --- Standard streams ---------------------------------------------------------------------

// Writes the bytes to standard output or standard error untranslated, continuing after
// partial writes and (POSIX) waiting while a stream that the caller made non-blocking takes
// nothing; false when not every byte went out: a failure, or a write that takes no byte
// and names no error. Where standard output is an interactive console, the same characters
// are shown on it. Once the process is ending (holdStopsForEnding), a write that cannot go
// on (a terminal whose output is stopped, a pipe nobody reads) is given up when the half
// second of the ending is over, or a short moment when that is already over, and at once
// when a further stop comes; the bytes not written are lost, never the process's status.
bool writeStandardOutput(ByteView bytes);
bool writeStandardError(ByteView bytes);

// Closes standard output; false when the system reports that written data was lost, which
// some file systems tell only at close. Nothing may be written to it afterwards.
bool closeStandardOutput();

// True when the process was started with standard output closed, so that setUpProcess put
// the null device in its place: what is written to it goes nowhere.
bool standardOutputWasClosed();

// True when standard output is a file on disk that `name` (a system file name) designates
// too, or may designate: a program reading `name` would read back what it writes.
bool standardOutputIsFile(const ByteString& name);

// --- Stops --------------------------------------------------------------------------------

// Called with the runtime error number of a stop that the system delivered: an interrupt,
// a termination request or a processor fault. It never returns.
using StopHandler = void (*)(int runtimeError);

// Installs `handler` for the interrupt (9), termination (13), abort (14), floating-point
// (11), illegal-instruction (10) and segmentation (12) stops, able to run even after a
// stack overflow. A vanished reader of the output and a file-size limit become failed
// writes instead of ending the process. A stop that the process was started with blocked
// stays blocked, during waits too.
void installStopHandler(StopHandler handler);

// Holds stops off until the matching releaseStops, so that a step that changes what a stop
// would write out is never cut in half. Nests; async-signal-safe. A stop that came in while
// held runs when the outermost hold is released.
void holdStops();
void releaseStops();

// Holds stops for good: the process is ending with `status`, and a further stop would only
// repeat it; it only cuts short the waits of the writes that remain (see writeFile and
// writeStandardError). `message` is what the ending writes to standard error last; it must
// stay in place until the process ends. Where a write that waits cannot be cut short (pipes
// under Wine), the process is ended from elsewhere with `status` when the time is up, the
// message written first if standard error is a file on disk and the message is not already
// on its way.
void holdStopsForEnding(int status, ByteView message);

struct StopsHeld {
  StopsHeld() { holdStops(); }
  ~StopsHeld() { releaseStops(); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

// --- Memory -------------------------------------------------------------------------------

// A hint that the bytes [start, start + size) of the process's own memory are about to be
// written: where the system can, it makes their pages ready in one call instead of one fault
// a page. Nothing else changes, whether it can or not.
void prepareForWriting(void* start, std::size_t size);

// --- Process ------------------------------------------------------------------------------

// Sets up the process before the run: standard streams that the caller closed are opened
// on the null device (so no file the run opens can take their place), a file-size limit
// makes writes fail instead of ending the process without a word, floating-point
// arithmetic rounds to nearest in the 64-bit-significand extended precision where the
// processor has it, with every exception masked.
void setUpProcess();

// Ends the process at once with `status`.
[[noreturn]] void exitProcess(int status);
