#pragma once
// The drives A: to Z: over host directories, the current drive and the current directory of
// every drive. A: to Y: come from BRIXSEL_DRIVE_<letter>; Z: is the read-only system drive
// that holds the command interpreter.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The host settings do not allow a start; the message is one line for standard error.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DriveTable {
 public:
  static constexpr std::uint8_t driveCount = 26;
  static constexpr std::uint8_t defaultDrive = 2;  // C:, without drive settings
  static constexpr std::uint8_t systemDrive = 25;  // Z:
  // The longest current directory 47h can report (its buffer holds 64 bytes with the NUL).
  static constexpr std::size_t maxDirectoryLength = 63;

  DriveTable() = default;

  // From "NAME=value" entries: BRIXSEL_DRIVE_A to BRIXSEL_DRIVE_Y, absolute host directories;
  // with none of them, C: is `startDirectory` and the run starts in C:\. Otherwise the start
  // drive is the deepest one holding `startDirectory`, in the directory below its root.
  // `systemDirectory` becomes Z: (no Z: when it is empty or missing). Throws StartupError.
  static DriveTable fromEnvironment(const std::vector<std::string>& environment,
                                    const std::string& startDirectory,
                                    const std::string& systemDirectory);
  // The same over this process's environment and working directory, with `systemDirectory`
  // canonical already (as systemDriveDirectory gives it) or empty.
  static DriveTable fromProcess(const std::string& systemDirectory);
  // The same with the process's environment read already.
  static DriveTable fromProcess(const std::vector<std::string>& environment,
                                const std::string& systemDirectory);

  // Drives count from 0 = A:.
  [[nodiscard]] bool exists(std::uint8_t drive) const;
  [[nodiscard]] bool isReadOnly(std::uint8_t drive) const;
  // The canonical host directory of the drive's root ("" when the drive does not exist).
  [[nodiscard]] const std::string& hostRoot(std::uint8_t drive) const;

  [[nodiscard]] std::uint8_t currentDrive() const { return current_; }
  bool selectDrive(std::uint8_t drive);  // false for a drive that does not exist

  // DOS form as 47h reports it: upper case, components joined by '\', no leading '\';
  // "" for the root.
  [[nodiscard]] const std::string& currentDirectory(std::uint8_t drive) const;
  bool setCurrentDirectory(std::uint8_t drive, std::string dosPath);

  // Takes over the current drive and the current directories of `other` for the drives both
  // tables have with the same host directory: what a command interpreter hands back.
  void adoptPositions(const DriveTable& other);

  // A text form for handing the table to a child process and back: one line per drive,
  // "<letter> <flags> <current directory>\t<host directory>", with a first line
  // "current <letter>". Host directories are escaped (%25, %09, %0A); parse() undoes it.
  [[nodiscard]] std::string serialize() const;
  static std::optional<DriveTable> parse(std::string_view text);

  // "C:" style letter of a drive number.
  static char letter(std::uint8_t drive) { return static_cast<char>('A' + drive); }

  friend bool operator==(const DriveTable&, const DriveTable&) = default;

 private:
  // fromEnvironment once both directories are canonical (`system` empty: no Z:).
  static DriveTable fromCanonical(const std::vector<std::string>& environment,
                                  const std::string& start, const std::string& system);
  // The drives the environment's settings name; whether there was any.
  bool mountDriveSettings(const std::vector<std::string>& environment);
  [[nodiscard]] std::optional<std::uint8_t> deepestDriveHolding(const std::string& path) const;
  // The start drive and its directory for the canonical start directory.
  void startOnDriveHolding(const std::string& start);
  void mountSystemDrive(const std::string& system);

  struct Drive {
    std::string hostRoot;  // empty: no such drive
    std::string currentDirectory;
    bool readOnly = false;

    friend bool operator==(const Drive&, const Drive&) = default;
  };

  std::array<Drive, driveCount> drives_{};
  std::uint8_t current_ = defaultDrive;
};

}  // namespace host
