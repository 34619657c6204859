#include "shell/commands/drive_commands.h"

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
  io.writeLine(changed.error == host::DosError::invalidDrive ? message::invalidDrive
                                                             : message::invalidDirectory);
}

std::string promptText(host::Dos& dos) {
  const std::uint8_t drive = dos.currentDrive();
  const auto path = currentPath(dos, drive);
  if (path) {
    return *path + ">";
  }
  return std::string{static_cast<char>('A' + drive), ':', '>'};
}

}  // namespace shell
