/*
 * Stands in for DOS in memory: output collects in public strings, settings such as the version,
 * drive and break checking are plain fields a test can preset, and counters note keyboard calls.
 * The defined file services keep no state and answer with fixed errors built by the two protected
 * helpers, which derived classes can use as well. A value and its status travel together in a
 * DosResult, an empty status meaning success.
 */
#pragma once
// A DOS with no disk: it records what goes to standard output and the direct console, hands
// out queued keys, and fails every file service with "file not found". Tests derive from it
// to give single services a behaviour of their own.
#include <deque>
#include <string>
#include <vector>

#include "host/dos/dos.h"

namespace testing_support {

class FakeDos : public host::Dos {
 public:
  std::string standardOutput;             // bytes written to handle 1
  std::string directOutput;               // bytes of direct console output
  std::string interleaved;                // both, in the order written
  std::vector<std::string> hostMessages;  // lines for the host's standard error
  std::deque<std::uint8_t> keys;
  int keysRead = 0;
  int keyboardFlushes = 0;
  bool breakCheckingOn = true;
  host::DosVersion dosVersion{5, 0};
  // Both standard handles report as console devices by default; a test changes these words before
  // the code under test asks for them.
  std::uint16_t stdinInfo = host::device::isDevice | host::device::consoleInput;
  std::uint16_t stdoutInfo = host::device::isDevice | host::device::consoleOutput;
  // The failing services here leave this alone, so a test that needs an extended error has to set
  // it itself.
  std::uint16_t lastExtendedError = 0;
  std::vector<std::string> environmentEntries;
  std::uint8_t drive = 2;  // C:

  host::DosVersion version() override { return dosVersion; }
  void writeHostMessage(std::string_view line) override { hostMessages.emplace_back(line); }
  std::uint16_t extendedError() override { return lastExtendedError; }
  const std::vector<std::string>& environment() override { return environmentEntries; }

  host::DosResult<host::Handle> open(std::string_view, host::Access) override {
    return notFound<host::Handle>();
  }
  host::DosResult<host::Handle> create(std::string_view, std::uint8_t) override {
    return notFound<host::Handle>();
  }
  // Fails for every handle, standard input included, and leaves the buffer untouched.
  host::DosResult<std::uint16_t> read(host::Handle, std::span<std::uint8_t>) override {
    return failed<std::uint16_t>(host::DosError::invalidHandle);
  }
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override;
  host::DosStatus close(host::Handle) override { return {host::DosError::invalidHandle}; }
  host::DosStatus remove(std::string_view) override { return {host::DosError::fileNotFound}; }
  host::DosStatus rename(std::string_view, std::string_view) override {
    return {host::DosError::fileNotFound};
  }
  host::DosResult<std::uint8_t> attributes(std::string_view) override {
    return notFound<std::uint8_t>();
  }
  host::DosStatus makeDirectory(std::string_view) override {
    return {host::DosError::accessDenied};
  }
  host::DosStatus removeDirectory(std::string_view) override {
    return {host::DosError::pathNotFound};
  }
  // A search ends at its first call with noMoreFiles, not fileNotFound, and the find state is
  // never filled in.
  host::DosResult<host::FindEntry> findFirst(std::string_view, std::uint8_t,
                                             host::FindState&) override {
    return failed<host::FindEntry>(host::DosError::noMoreFiles);
  }
  host::DosResult<host::FindEntry> findNext(host::FindState&) override {
    return failed<host::FindEntry>(host::DosError::noMoreFiles);
  }
  std::uint8_t currentDrive() override { return drive; }
  // Any number is accepted without a check: after selectDrive(25), currentDrive() returns 25.
  host::DosStatus selectDrive(std::uint8_t d) override {
    drive = d;
    return {};
  }
  host::DosResult<std::string> currentDirectory(std::uint8_t) override { return {"", {}}; }
  host::DosStatus changeDirectory(std::string_view) override {
    return {host::DosError::pathNotFound};
  }
  // Succeeds with zero bytes free on every drive, so it reports a full disk rather than an error.
  host::DosResult<std::uint64_t> freeSpace(std::uint8_t) override { return {0, {}}; }
  host::DosStatus execute(std::string_view, std::string_view) override {
    return {host::DosError::fileNotFound};
  }
  // Every handle except standard input gets stdoutInfo, even one that was never opened.
  host::DosResult<std::uint16_t> deviceInformation(host::Handle handle) override {
    return {handle == host::standardInput ? stdinInfo : stdoutInfo, {}};
  }
  bool breakChecking() override { return breakCheckingOn; }
  void setBreakChecking(bool on) override { breakCheckingOn = on; }
  void directConsoleOutput(std::string_view bytes) override {
    directOutput += bytes;
    interleaved += bytes;
  }
  void flushKeyboard() override {
    ++keyboardFlushes;
    keys.clear();
  }
  // Discards queued keys and returns 'x' at once, so a wait for a key cannot block a test. It
  // raises keysRead but not keyboardFlushes.
  std::uint8_t flushAndReadKey() override {
    ++keysRead;
    keys.clear();
    return 'x';
  }

 protected:
  // T must be default constructible, as a failure still carries an empty value beside its error.
  template <typename T>
  static host::DosResult<T> failed(host::DosError error) {
    return {T{}, {error}};
  }
  template <typename T>
  static host::DosResult<T> notFound() {
    return failed<T>(host::DosError::fileNotFound);
  }
};

}  // namespace testing_support
