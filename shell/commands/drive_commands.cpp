/*
 * Carries out the commands that select a drive, show or change a directory, make or remove one,
 * and show a volume label. Each parses its own arguments, calls DOS and turns a failure into a
 * message; success is silent except where showing something is the purpose. Drives are zero-based
 * numbers here, 0 for A:.
 */
#include "shell/commands/drive_commands.h"

#include <vector>

#include "shell/command_line.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {

void selectDrive(host::Dos& dos, ShellIo& io, std::uint8_t drive) {
  const host::DosStatus selected = dos.selectDrive(drive);
  // DOS's own call never fails; it only leaves the current drive where it was.
  if (!selected.ok() || dos.currentDrive() != drive) {
    io.writeLine(message::invalidDrive);
  }
}

void changeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::string_view target = trim(arguments);
  // A drive alone, such as "D:", asks for that drive's current directory and changes nothing; an
  // empty argument asks for the current drive's.
  const std::optional<std::uint8_t> driveAlone = driveDesignator(target);
  if (target.empty() || driveAlone) {
    const auto shown = currentPath(dos, driveAlone.value_or(dos.currentDrive()));
    io.writeLine(shown ? std::string_view(*shown) : message::invalidDrive);
    return;
  }
  const host::DosStatus changed = dos.changeDirectory(target);
  if (changed.ok()) {
    return;
  }
  // Only an invalid drive gets its own message; other failures are reported as an invalid
  // directory.
  io.writeLine(changed.error == host::DosError::invalidDrive ? message::invalidDrive
                                                             : message::invalidDirectory);
}

namespace {

// The one directory name MD and RD take; false (with the complaint) for none or several.
bool singleOperand(ShellIo& io, std::string_view arguments, std::string& name) {
  const std::vector<std::string> given = words(arguments);
  if (given.empty()) {
    io.writeLine(message::parameterMissing);
    return false;
  }
  if (given.size() > 1) {
    io.writeLine(message::tooManyParameters);
    return false;
  }
  name = given.front();
  return true;
}

}  // namespace

void makeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  std::string name;
  if (!singleOperand(io, arguments, name)) {
    return;
  }
  if (!dos.makeDirectory(name).ok()) {
    io.writeLine(message::unableToCreateDirectory);
  }
}

void removeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  std::string name;
  if (!singleOperand(io, arguments, name)) {
    return;
  }
  const auto target = qualify(dos, name);
  if (target) {
    // Looks up the current directory of the target's own drive, which need not be the current
    // drive: for "D:\WORK" it asks drive 3. This must come before the removal. If the name cannot
    // be qualified, the check is skipped and DOS decides.
    const auto current = currentPath(dos, static_cast<std::uint8_t>(target->front() - 'A'));
    if (current && *current == *target) {
      io.writeLine(message::aboutFile(message::removeCurrentDirectory, *target));
      return;
    }
  }
  if (!dos.removeDirectory(name).ok()) {
    io.writeLine(message::cannotRemoveDirectory);
  }
}

void showVolume(host::Dos& dos, ShellIo& io, std::string_view arguments) {
  const std::string_view named = trim(arguments);
  const std::optional<std::uint8_t> drive =
      named.empty() ? std::optional<std::uint8_t>(dos.currentDrive()) : driveDesignator(named);
  // An argument that is no drive designator leaves drive empty; currentPath then serves as the
  // test that the drive exists. Both are settled before any output.
  if (!drive || !currentPath(dos, *drive)) {
    io.writeLine(message::invalidDrive);
    return;
  }
  io.writeLine("");
  io.writeLine(std::string(" Volume in drive ") + static_cast<char>('A' + *drive) +
               " has no label");
}

}  // namespace shell
