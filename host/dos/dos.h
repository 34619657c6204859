#pragma once
// The DOS services the run-time is written against. Each call reports DOS's own error code;
// a device failure that DOS would send through its critical-error handler comes back as
// `critical` instead, so that the caller can turn it into its own error. Implementations:
// the Linux one (dos_posix.h), the Windows one (dos_windows.h) and the fakes of the tests.
//
// The error rule of the host layer: a host call that can fail returns a `DosStatus` or a
// `DosResult<T>`, both [[nodiscard]], carrying the DOS error and the host's own cause (the errno
// or Windows error that led to it). The caller checks it; a result dropped on purpose goes
// through `ignoreStatus` with the reason beside it. rt/ turns a failed status into the raised
// run-time error, so run/ and app/ never see one. A std::optional stays only where "nothing" is
// a normal answer (no such entry, no such setting), not a failure.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Error codes of DOS function calls, and extended error codes (function 59h).
enum class DosError : std::uint16_t {
  none = 0,
  invalidFunction = 1,
  fileNotFound = 2,
  pathNotFound = 3,
  noFreeHandle = 4,
  accessDenied = 5,
  invalidHandle = 6,
  arenaTrashed = 7,
  notEnoughMemory = 8,
  invalidBlock = 9,
  badEnvironment = 10,
  badFormat = 11,
  invalidAccess = 12,
  invalidDrive = 15,
  removeCurrentDirectory = 16,
  notSameDevice = 17,
  noMoreFiles = 18,
  writeProtect = 19,
  badUnit = 20,
  notReady = 21,
  generalFailure = 31,
  sharingViolation = 32,
  lockViolation = 33,
  fileExists = 80,
  cannotMake = 82,
};

// What DOS would have passed to its critical-error handler (interrupt 24h).
enum class CriticalError : std::uint8_t {
  none,
  writeProtect,
  badUnit,
  notReady,
  unknownMedia,
  outOfPaper,
  writeFault,
  readFault,
  generalFailure,
};

// What the host itself said when a call failed: kept beside the DOS error, which folds many
// host errors into one (ENOSPC and EPERM are both "access denied" to a DOS caller), so that a
// message or a test can still tell them apart. No DOS call reports it.
struct HostCause {
  enum class Kind : std::uint8_t {
    none,          // no host call failed: the DOS rules themselves refused
    errnoValue,    // a Linux errno
    windowsError,  // a Windows error code (GetLastError)
  };
  Kind kind = Kind::none;
  std::uint32_t code = 0;

  static HostCause ofErrno(int value) {
    return {Kind::errnoValue, static_cast<std::uint32_t>(value)};
  }
  static HostCause ofWindows(std::uint32_t value) { return {Kind::windowsError, value}; }
};

struct [[nodiscard]] DosStatus {
  DosError error = DosError::none;
  CriticalError critical = CriticalError::none;
  bool onCharacterDevice = false;  // a critical error on a device rather than a disk
  HostCause cause{};               // what the host said, when a host call failed

  [[nodiscard]] bool ok() const {
    return error == DosError::none && critical == CriticalError::none;
  }
};

template <typename T>
struct [[nodiscard]] DosResult {
  T value{};
  DosStatus status;

  [[nodiscard]] bool ok() const { return status.ok(); }
};

// What one try for a working directory's run lock found.
struct RunLockTry {
  enum class Outcome : std::uint8_t {
    taken,          // this process holds it now (also when it already did)
    heldElsewhere,  // another run holds it: try again later
    refused,        // it cannot be had at all (`reason` says why): no run may go on unlocked
    notWanted,      // the sysop turned the lock off (BRIXSEL_LOCK=none)
    unreachable,    // the directory cannot be reached, or lies outside every drive the run may
                    // write: no step of the run can change anything there
  };
  Outcome outcome = Outcome::taken;
  std::string directory;  // the host directory, as messages name it
  std::string reason;     // refused: the host's words for the failure
};

// Drops a status on purpose. Every call names why the failure cannot matter there, in a
// comment beside it: a close of a handle that is being given up, a clean-up after a failure
// that is already being reported.
inline void ignoreStatus(const DosStatus& /*status*/) {}
template <typename T>
void ignoreStatus(const DosResult<T>& /*result*/) {}

using Handle = std::uint16_t;

inline constexpr Handle standardInput = 0;
inline constexpr Handle standardOutput = 1;
inline constexpr Handle standardError = 2;

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// Where a seek (function 42h) counts from.
enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };

// Open access codes of function 3Dh.
enum class Access : std::uint8_t { read = 0, write = 1, readWrite = 2 };

namespace attribute {
inline constexpr std::uint8_t normal = 0x00;
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
}  // namespace attribute

// Device information bits of function 44h/00h.
namespace device {
inline constexpr std::uint16_t consoleInput = 0x01;
inline constexpr std::uint16_t consoleOutput = 0x02;
inline constexpr std::uint16_t isDevice = 0x80;
}  // namespace device

// When a file was last written, as the host counts it (seconds since 1970 on Linux, the
// FILETIME on Windows). DOS packs it in local time, which means reading the host's time zone:
// that is done only when a date is shown, once for each entry.
class WrittenTime {
 public:
  WrittenTime() = default;  // none known: date 0, time 0
  explicit WrittenTime(std::int64_t hostTime) : hostTime_(hostTime) {}

  // The date (year - 1980) << 9 | month << 5 | day and the time hour << 11 | minute << 5 |
  // seconds / 2, as DOS packs them.
  [[nodiscard]] std::pair<std::uint16_t, std::uint16_t> packed() const;

 private:
  std::optional<std::int64_t> hostTime_;
  mutable std::optional<std::pair<std::uint16_t, std::uint16_t>> packed_;
};

// One directory entry found by find first / find next.
struct FindEntry {
  std::string name;  // DOS form, upper case: "NAME.EXT", "NAME"
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  WrittenTime written;  // packed as DOS packs it only when asked
};

// The search in progress between find first and find next (DOS keeps it in the DTA).
struct FindState {
  std::vector<FindEntry> matches;
  std::size_t next = 0;
};

class Dos {
 public:
  Dos() = default;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  virtual ~Dos() = default;

  virtual DosVersion version() = 0;           // 30h
  virtual std::uint16_t extendedError() = 0;  // 59h, for the last failed call
  // "NAME=value" entries, in order; the same for the whole process.
  virtual const std::vector<std::string>& environment() = 0;

  // Paths are DOS paths: with or without a drive, absolute or relative to the current
  // directory of their drive, in any case.
  virtual DosResult<Handle> open(std::string_view path, Access access) = 0;                // 3Dh
  virtual DosResult<Handle> create(std::string_view path, std::uint8_t attrs) = 0;         // 3Ch
  virtual DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> into) = 0;  // 3Fh
  // 40h; a count of 0 cuts the file at its current position.
  virtual DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> from) = 0;
  virtual DosStatus close(Handle handle) = 0;                                // 3Eh
  virtual DosStatus remove(std::string_view path) = 0;                       // 41h
  virtual DosStatus rename(std::string_view from, std::string_view to) = 0;  // 56h
  virtual DosResult<std::uint8_t> attributes(std::string_view path) = 0;     // 43h/00h
  virtual DosStatus makeDirectory(std::string_view path) = 0;                // 39h
  virtual DosStatus removeDirectory(std::string_view path) = 0;              // 3Ah
  virtual DosResult<FindEntry> findFirst(std::string_view pattern, std::uint8_t attrs,
                                         FindState& state) = 0;  // 4Eh
  virtual DosResult<FindEntry> findNext(FindState& state) = 0;   // 4Fh

  virtual std::uint8_t currentDrive() = 0;                // 19h: 0 = A:
  virtual DosStatus selectDrive(std::uint8_t drive) = 0;  // 0Eh: 0 = A:
  // 47h: 0 = current drive, 1 = A:; the path below the root, without leading backslash.
  virtual DosResult<std::string> currentDirectory(std::uint8_t drive) = 0;
  virtual DosStatus changeDirectory(std::string_view path) = 0;  // 3Bh
  // 36h: the bytes free on a drive (0 = current drive, 1 = A:).
  virtual DosResult<std::uint64_t> freeSpace(std::uint8_t drive) = 0;

  // 4Bh/00h: runs a program with a command tail (without its length byte and CR) and the
  // program's environment, and waits for it.
  virtual DosStatus execute(std::string_view program, std::string_view commandTail) = 0;
  // 4Bh/00h as a command interpreter uses it: with its own environment, and the tail's words
  // as the program's arguments.
  virtual DosStatus executeProgram(std::string_view program, std::string_view commandTail,
                                   const std::vector<std::string>& environment) {
    (void)environment;
    return execute(program, commandTail);
  }
  // 4Dh: the return code of the program that ended last.
  virtual std::uint8_t returnCode() { return 0; }
  // Whether the program execute() started last was this system's own interpreter and was
  // stopped by a signal before its command finished: what the command changed is unknown.
  // No DOS call: DOS's interpreter always finished.
  virtual bool lastProgramStopped() { return false; }
  // Whether `program` is the interpreter bundled with this program: the very host file that
  // Z:\COMMAND.COM is, by whatever path or link it is reached (a copy elsewhere is another
  // program). Such commands can be carried out inside the program. False for anything execute()
  // could not start, and on a DOS that has no bundled interpreter.
  virtual bool isBundledInterpreter(std::string_view program) {
    static_cast<void>(program);
    return false;
  }

  // Runs over one working directory take turns through a lock that no DOS call offers (the
  // host's run lock, run_lock_file.h). One try for the lock of the directory holding the file
  // `path`; a host without such locks always gives `taken`.
  virtual RunLockTry lockDirectoryOf(std::string_view /*path*/) { return {}; }
  virtual void unlockDirectory() {}
  // One line of the host's own for the user on the host's standard error (no DOS call: a
  // note about the host, such as a lock that was not taken), with the host's line end.
  virtual void writeHostMessage(std::string_view /*line*/) {}
  // How long a run waits for another run's lock before it gives up.
  virtual std::chrono::milliseconds lockWait() { return std::chrono::seconds(60); }

  // A packet still being uploaded must not be numbered, and no DOS call tells whether another
  // process writes a file. One try to hold the file `path` against writers: true when no other
  // process has it open for writing, and from then until releaseWriteHold() none gets it open
  // for writing (its open waits, or is refused, as the host does it); false while one has it
  // open for writing. What the host cannot guard so (no such file, no file at all, a file
  // system or a file of another user that allows no such hold) gives true unguarded; a name
  // that cannot be resolved fails.
  virtual DosResult<bool> holdAgainstWriters(std::string_view /*path*/) { return {true, {}}; }
  virtual void releaseWriteHold() {}

  // 42h: moves the handle's position; the new position, counted from the start of the file.
  virtual DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
    (void)handle, (void)offset, (void)origin;
    return {0, {DosError::invalidFunction}};
  }
  // 45h: a second handle on the file or device of `handle`.
  virtual DosResult<Handle> duplicateHandle(Handle handle) {
    (void)handle;
    return {0, {DosError::invalidFunction}};
  }
  // 46h: `target` becomes a second handle on what `source` is open on, as a command
  // interpreter redirects a program's standard handles.
  virtual DosStatus forceDuplicateHandle(Handle source, Handle target) {
    (void)source, (void)target;
    return {DosError::invalidFunction};
  }
  // A file in no directory, read and written through its handle and gone when it is
  // closed: where a command interpreter keeps what one side of a pipe wrote.
  virtual DosResult<Handle> createTemporary() { return {0, {DosError::invalidFunction}}; }

  virtual DosResult<std::uint16_t> deviceInformation(Handle handle) = 0;  // 44h/00h
  virtual bool breakChecking() = 0;                                       // 33h/00h
  virtual void setBreakChecking(bool on) = 0;                             // 33h/01h
  virtual void directConsoleOutput(std::string_view bytes) = 0;           // 06h, each byte
  virtual void flushKeyboard() = 0;                                       // 0Ch/00h
  virtual std::uint8_t flushAndReadKey() = 0;                             // 0Ch/07h
  // Whether 44h/00h would call the handle the console; a host may know it in fewer questions.
  virtual bool isConsole(Handle handle) {
    const auto information = deviceInformation(handle);
    return information.ok() && (information.value & device::isDevice) != 0 &&
           (information.value & (device::consoleInput | device::consoleOutput)) != 0;
  }
};

}  // namespace host
