/*
 * Compares the directory that the current drive's DOS path leads to with the process's working
 * directory, and words an error line when they differ. The DosPosix method only forwards to the
 * free function.
 */
#include "host/dos/posix/start_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace host {
namespace {

// Device and inode decide, so two spellings of one directory match; a path that stat cannot
// examine counts as different.
bool sameDirectory(const std::string& one, const char* other) {
  struct stat first {};
  struct stat second {};
  return ::stat(one.c_str(), &first) == 0 && ::stat(other, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::optional<std::string> startDirectoryMismatch(DosPosix& dos) {
  const DriveTable& drives = dos.drives();
  const std::uint8_t drive = drives.currentDrive();
  // At a drive's root the start directory is the root itself: both came from the one
  // canonical name, and no DOS name stands between them.
  if (drives.currentDirectory(drive).empty()) {
    return std::nullopt;
  }
  const std::string dosPath =
      std::string(1, DriveTable::letter(drive)) + ":\\" + drives.currentDirectory(drive);
  const auto found = dos.hostDirectory(dosPath);
  if (found.ok() && sameDirectory(found.value, ".")) {
    return std::nullopt;
  }
  // Given no buffer, getcwd allocates one, which free must release; if it fails, the message says
  // ".".
  const std::unique_ptr<char, decltype(&std::free)> start(::getcwd(nullptr, 0), &std::free);
  const std::string startName = start ? start.get() : ".";
  const std::string other = found.ok() ? found.value : "another directory";
  return "the start directory " + startName + " is " + dosPath + ", which names " + other +
         " as well (names that differ only in case are one DOS name); rename one of them";
}

std::optional<std::string> DosPosix::startDirectoryMismatch() {
  // Unqualified, the name would find this member instead of the free function.
  return host::startDirectoryMismatch(*this);
}

}  // namespace host
