#pragma once
// A DOS that forwards every call to another one, except the calls a test has chosen to fail:
// with a DOS error and its extended error, a critical error, or a short transfer. It also
// records the sizes of the transfers, so that tests see how data reaches the disk.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "host/dos/dos.h"

namespace testing_support {

enum class DosCall {
  open,
  create,
  read,
  write,
  close,
  remove,
  findFirst,
  findNext,
  currentDirectory,
};

struct DosFault {
  host::DosError error = host::DosError::none;
  std::uint16_t extendedError = 0;  // what function 59h reports for the failed call
  host::CriticalError critical = host::CriticalError::none;
  bool onCharacterDevice = false;
  // Read or write: the call goes through, but moves only this many bytes and reports no
  // error.
  std::optional<std::uint16_t> shortCount;
};

// A call failing with a DOS error; `extendedError` is what function 59h then reports.
DosFault failWith(host::DosError error, std::uint16_t extendedError);
// A call abandoned by a device failure.
DosFault criticalError(host::CriticalError critical, std::uint16_t extendedError = 0,
                       bool onCharacterDevice = false);
// A read or write that moves only `count` bytes, without an error.
DosFault shortTransfer(std::uint16_t count);

class FaultyDos : public host::Dos {
 public:
  explicit FaultyDos(host::Dos& inner) : inner_(inner) {}

  // The next call of `call`, after `skip` more of them have gone through, fails with `fault`.
  // A failing close still closes the handle underneath, so that no file stays open.
  void fail(DosCall call, DosFault fault, int skip = 0);
  [[nodiscard]] bool allFaultsUsed() const { return pending_.empty(); }

  [[nodiscard]] int calls(DosCall call) const;
  // Byte counts of every read and write asked for, in order (a write of 0 cuts the file).
  std::vector<std::size_t> readSizes;
  std::vector<std::size_t> writeSizes;

  std::optional<host::DosVersion> versionOverride;

  host::DosVersion version() override;
  std::uint16_t extendedError() override;
  const std::vector<std::string>& environment() override { return inner_.environment(); }

  host::DosResult<host::Handle> open(std::string_view path, host::Access access) override;
  host::DosResult<host::Handle> create(std::string_view path, std::uint8_t attrs) override;
  host::DosResult<std::uint16_t> read(host::Handle handle, std::span<std::uint8_t> into) override;
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override;
  host::DosStatus close(host::Handle handle) override;
  host::DosStatus remove(std::string_view path) override;
  host::DosStatus rename(std::string_view from, std::string_view to) override {
    return inner_.rename(from, to);
  }
  host::DosResult<std::uint8_t> attributes(std::string_view path) override {
    return inner_.attributes(path);
  }
  host::DosStatus makeDirectory(std::string_view path) override {
    return inner_.makeDirectory(path);
  }
  host::DosStatus removeDirectory(std::string_view path) override {
    return inner_.removeDirectory(path);
  }
  host::DosResult<host::FindEntry> findFirst(std::string_view pattern, std::uint8_t attrs,
                                             host::FindState& state) override;
  host::DosResult<host::FindEntry> findNext(host::FindState& state) override;

  std::uint8_t currentDrive() override { return inner_.currentDrive(); }
  host::DosStatus selectDrive(std::uint8_t drive) override { return inner_.selectDrive(drive); }
  host::DosResult<std::string> currentDirectory(std::uint8_t drive) override;
  host::DosStatus changeDirectory(std::string_view path) override {
    return inner_.changeDirectory(path);
  }
  host::DosResult<std::uint64_t> freeSpace(std::uint8_t drive) override {
    return inner_.freeSpace(drive);
  }
  host::DosStatus execute(std::string_view program, std::string_view commandTail) override {
    return inner_.execute(program, commandTail);
  }
  host::DosResult<std::uint16_t> deviceInformation(host::Handle handle) override {
    return inner_.deviceInformation(handle);
  }
  bool breakChecking() override { return inner_.breakChecking(); }
  void setBreakChecking(bool on) override { inner_.setBreakChecking(on); }
  void directConsoleOutput(std::string_view bytes) override { inner_.directConsoleOutput(bytes); }
  void flushKeyboard() override { inner_.flushKeyboard(); }
  std::uint8_t flushAndReadKey() override { return inner_.flushAndReadKey(); }

 private:
  struct Pending {
    DosCall call;
    DosFault fault;
    int skip;
  };

  // The fault for this call, if one is due; counts the call either way.
  std::optional<DosFault> due(DosCall call);
  host::DosStatus failure(const DosFault& fault);
  template <typename T>
  host::DosResult<T> passed(host::DosResult<T> result) {
    lastFault_.reset();
    return result;
  }

  host::Dos& inner_;
  std::deque<Pending> pending_;
  std::map<DosCall, int> calls_;
  std::optional<DosFault> lastFault_;
};

}  // namespace testing_support
