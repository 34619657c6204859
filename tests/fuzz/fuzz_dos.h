/*
 * Answers DOS calls with fixed results and keeps no state, so the same call gives the same answer
 * in whatever order a target makes its calls. Services that return a value build their failures
 * through the two protected templates, which a derived target can use too, while status-only
 * services return the error directly.
 */
#pragma once
// A DOS with no disk for the fuzz targets: drive C: is current with its root as the current
// directory, writes to the standard handles are taken whole, and every other service fails
// with "file not found". A target overrides the services it drives.
#include <string>
#include <vector>

#include "host/dos.h"

namespace fuzzing {

class FuzzDos : public host::Dos {
 public:
  host::DosVersion version() override { return {5, 0}; }
  std::uint16_t extendedError() override { return 0; }
  std::vector<std::string> environment() override { return {}; }

  host::DosResult<host::Handle> open(std::string_view, host::Access) override {
    return notFound<host::Handle>();
  }
  host::DosResult<host::Handle> create(std::string_view, std::uint8_t) override {
    return notFound<host::Handle>();
  }
  // Every handle is refused, standard input included, so a target that needs input has to override
  // this.
  host::DosResult<std::uint16_t> read(host::Handle, std::span<std::uint8_t>) override {
    return failed<std::uint16_t>(host::DosError::invalidHandle);
  }
  host::DosResult<std::uint16_t> write(host::Handle handle,
                                       std::span<const std::uint8_t> from) override {
    // Open and create give out no handle, so only the standard ones can be written; the bytes are
    // counted and dropped.
    if (handle > host::standardError) {
      return failed<std::uint16_t>(host::DosError::invalidHandle);
    }
    return {static_cast<std::uint16_t>(from.size()), {}};
  }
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
  // The search state is left untouched, and a search ends at its first call with the same error
  // findNext gives.
  host::DosResult<host::FindEntry> findFirst(std::string_view, std::uint8_t,
                                             host::FindState&) override {
    return failed<host::FindEntry>(host::DosError::noMoreFiles);
  }
  host::DosResult<host::FindEntry> findNext(host::FindState&) override {
    return failed<host::FindEntry>(host::DosError::noMoreFiles);
  }
  // Drives count from 0, so A: is 0, B: is 1 and C: is 2.
  std::uint8_t currentDrive() override { return 2; }
  // Any drive is accepted but not remembered: after selecting 0, currentDrive still answers 2.
  host::DosStatus selectDrive(std::uint8_t) override { return {}; }
  host::DosResult<std::string> currentDirectory(std::uint8_t) override { return {"", {}}; }
  host::DosStatus changeDirectory(std::string_view) override {
    return {host::DosError::pathNotFound};
  }
  host::DosStatus execute(std::string_view, std::string_view) override {
    return {host::DosError::fileNotFound};
  }
  host::DosResult<std::uint16_t> deviceInformation(host::Handle) override {
    return {host::device::isDevice, {}};
  }
  bool breakChecking() override { return false; }
  void setBreakChecking(bool) override {}
  void directConsoleOutput(std::string_view) override {}
  void flushKeyboard() override {}
  // Returns at once, so waiting for a key cannot stall a target.
  std::uint8_t flushAndReadKey() override { return 'x'; }

 protected:
  // T must be default constructible, since a failure still carries an empty value beside its
  // error.
  template <typename T>
  static host::DosResult<T> failed(host::DosError error) {
    return {T{}, {error}};
  }
  template <typename T>
  static host::DosResult<T> notFound() {
    return failed<T>(host::DosError::fileNotFound);
  }
};

}  // namespace fuzzing
