#pragma once
// Drive and directory commands: a drive designator alone, and CD / CHDIR.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos.h"
#include "shell/shell_io.h"

namespace shell {

// "X:" alone: makes X: the current drive.
void selectDrive(host::Dos& dos, ShellIo& io, std::uint8_t drive);
// CD: without an argument (or with a drive alone) prints the drive's current directory,
// otherwise changes it; a directory that does not exist changes nothing.
void changeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments);

// MD name: makes a directory.
void makeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments);
// RD name: removes an empty directory, never the current one of its drive.
void removeDirectory(host::Dos& dos, ShellIo& io, std::string_view arguments);

// VOL [drive:]: the drive's volume label (these drives have none).
void showVolume(host::Dos& dos, ShellIo& io, std::string_view arguments);

}  // namespace shell
