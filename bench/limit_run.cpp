// The floor of a packet run: exactly the durable file work a correct run must do and nothing
// else, to measure the program against. It reads brixsel.cfg in the working directory (which
// stands for drive C:), opens the packet directory once and makes every later call from that
// descriptor, reads ftp.ext, renames the packet with RENAME_NOREPLACE (which is also the check
// that the new name is free), writes and flushes ftpext.old, flushes the directory, writes a
// temporary counter, flushes it, renames it over ftp.ext and flushes the directory: the same
// four flushes in the same order as the program, and the same four lines of output. Only the
// path of a clean run is here; any failure ends it with 1.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

namespace {

[[noreturn]] void fail() { ::_exit(1); }

void check(bool good) {
  if (!good) {
    fail();
  }
}

void writeAll(int fd, const char* bytes, size_t size) {
  check(::write(fd, bytes, size) == static_cast<ssize_t>(size));
}

// Reads a small file whole from `directory`.
size_t readSmall(int directory, const char* name, char* into, size_t room) {
  const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC);
  check(fd >= 0);
  const ssize_t got = ::read(fd, into, room - 1);
  check(got >= 0);
  ::close(fd);
  into[got] = '\0';
  return static_cast<size_t>(got);
}

// Cuts the text at the next CR LF and returns the line; `cursor` moves past it.
char* nextLine(char*& cursor) {
  char* line = cursor;
  char* end = std::strstr(cursor, "\r\n");
  check(end != nullptr);
  *end = '\0';
  cursor = end + 2;
  return line;
}

void writeDurably(int directory, const char* name, const char* bytes, size_t size, int flags) {
  const int fd = ::openat(directory, name, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
  check(fd >= 0);
  writeAll(fd, bytes, size);
  check(::fsync(fd) == 0);
  ::close(fd);
}

// The packet directory, which the configuration names as a DOS path on C:.
int openPacketDirectory(char* path) {
  for (char* c = path; *c != '\0'; ++c) {
    if (*c == '\\') {
      *c = '/';
    }
  }
  char where[256];
  std::snprintf(where, sizeof where, ".%s", path);
  const int directory = ::open(where, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(directory >= 0);
  return directory;
}

void announce(const char* id, const char* extension) {
  char upper[64];
  std::snprintf(upper, sizeof upper, "U%s", id);
  char line[160];
  const int lineSize =
      std::snprintf(line, sizeof line, "Your packet, %s, is about to be renamed to %s.%s\r\n",
                    upper, upper, extension);
  writeAll(1, line, static_cast<size_t>(lineSize));
}

}  // namespace

int main() {
  static const char kBanner[] = "Quorvane(tm) FTP Tarnwick Packet Extension Incrementer\r\n";
  static const char kCopyright[] = "Copyright (c) 2026 Brixsel\r\n";
  static const char kCopied[] = "        1 file(s) copied\r\n";
  writeAll(1, kBanner, sizeof kBanner - 1);
  writeAll(1, kCopyright, sizeof kCopyright - 1);

  char config[512];
  readSmall(AT_FDCWD, "brixsel.cfg", config, sizeof config);
  char* cursor = config;
  nextLine(cursor);  // the drive: the working directory is C:
  char* path = nextLine(cursor);
  const char* id = nextLine(cursor);
  const int directory = openPacketDirectory(path);

  char counter[64];
  const size_t counterSize = readSmall(directory, "ftp.ext", counter, sizeof counter);
  const int number = std::atoi(counter);
  char extension[8];
  std::snprintf(extension, sizeof extension, "%03d", number % 1000);

  announce(id, extension);

  char from[64];
  char to[64];
  std::snprintf(from, sizeof from, "u%s", id);
  std::snprintf(to, sizeof to, "u%s.%s", id, extension);
  check(::syscall(SYS_renameat2, directory, from, directory, to, RENAME_NOREPLACE) == 0);

  writeDurably(directory, "ftpext.old", counter, counterSize, O_TRUNC);
  check(::fsync(directory) == 0);
  writeAll(1, kCopied, sizeof kCopied - 1);

  char next[16];
  const int nextSize = std::snprintf(next, sizeof next, "%03d\r\n", (number + 1) % 1000);
  writeDurably(directory, ".ftp.ext.new", next, static_cast<size_t>(nextSize), O_TRUNC);
  check(::renameat(directory, ".ftp.ext.new", directory, "ftp.ext") == 0);
  check(::fsync(directory) == 0);
  return 0;
}
