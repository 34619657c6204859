// resolveName over any name, with any current drive and current directories: it fails with
// 64 or 68 and nothing else, or gives an absolute full name of at most 128 characters, upper
// case, of 8.3 components without "." or "..", holding no forbidden character (and no wildcard
// unless wildcards are allowed), that resolves to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "rt/resolve_name.h"
#include "rt/run_error.h"
#include "support/fake_dos.h"

namespace {

// Each input is spent in a fixed order: the current drive, up to four drives with directories, the
// wildcard flag, and all remaining bytes as the name. The drive state sits in a fake DOS that
// answers the resolver's questions about it. A resolved name is split at its separators and
// checked piece by piece, then resolved again against the same state. The first broken rule prints
// the name and aborts, which the fuzzer records as a crash.
constexpr std::size_t kDriveCount = 26;
// The longest current directory DOS reports (function 47h).
constexpr std::size_t kLongestDirectory = 63;

// The name may hold any byte, so it is printed in hex; without the cast to unsigned char, a byte
// such as 0x80 could print as ffffff80. The full name is a view with no closing NUL, hence the
// explicit length.
[[noreturn]] void broken(const char* what, std::string_view name, std::string_view full) {
  std::fprintf(stderr, "broken: %s\n  name:", what);
  for (const char c : name) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  }
  std::fprintf(stderr, "\n  full: %.*s\n", static_cast<int>(full.size()), full.data());
  std::abort();
}

// Drives with the current directories the fuzz input gives them; a drive without one is
// a drive DOS does not know.
class Drives : public testing_support::FakeDos {
 public:
  std::uint8_t current = 2;
  std::array<std::optional<std::string>, kDriveCount> directories;

  std::uint8_t currentDrive() override { return current; }

  host::DosResult<std::string> currentDirectory(std::uint8_t drive) override {
    // A drive number of 0 means the current drive and 1 means A:, while current counts from 0. So
    // 3, or 0 with current at 2, both give index 2, which is C:.
    const std::size_t which = drive == 0 ? current : drive - 1U;
    // The bound is tested first, so that a number such as 27, index 26, never indexes the array.
    if (which >= kDriveCount || !directories[which]) {
      return failed<std::string>(host::DosError::invalidDrive);
    }
    return {*directories[which], {}};
  }
};

// A directory as DOS reports it: upper-case 8.3 components joined by backslashes.
std::string directoryFrom(FuzzedDataProvider& input) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$~!#%&-";
  std::string path;
  // With no components the path stays empty, yet the drive is still known; only an unset optional
  // makes it unknown.
  const int components = input.ConsumeIntegralInRange<int>(0, 8);
  for (int c = 0; c < components; ++c) {
    std::string component;
    const int nameLength = input.ConsumeIntegralInRange<int>(1, 8);
    for (int i = 0; i < nameLength; ++i) {
      component += kLetters[input.ConsumeIntegralInRange<std::size_t>(0, kLetters.size() - 1)];
    }
    const int extensionLength = input.ConsumeIntegralInRange<int>(0, 3);
    if (extensionLength > 0) {
      component += '.';
      for (int i = 0; i < extensionLength; ++i) {
        component += kLetters[input.ConsumeIntegralInRange<std::size_t>(0, kLetters.size() - 1)];
      }
    }
    // The separator counts only after an earlier component. With 60 characters so far, a component
    // of 2 makes 63 and is kept; one of 3 makes 64 and is dropped whole, so the path never ends in
    // a cut component.
    const std::size_t joined = path.size() + (path.empty() ? 0 : 1) + component.size();
    if (joined > kLongestDirectory) {
      break;
    }
    if (!path.empty()) {
      path += '\\';
    }
    path += component;
  }
  return path;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isForbidden(char c) {
  // The cast keeps bytes from 0x80 up from comparing as negative and so as control characters.
  return static_cast<unsigned char>(c) < 32 ||
         std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

void checkComponent(std::string_view component, std::string_view name, std::string_view full) {
  if (component.empty()) {
    return;  // two separators in a row pass unchanged
  }
  if (component == "." || component == "..") {
    broken("a dot component left in the full name", name, full);
  }
  const std::size_t dot = component.find('.');
  if (dot == 0) {
    broken("a component that begins with a dot", name, full);
  }
  if (dot == std::string_view::npos) {
    if (component.size() > 8) {
      broken("a name part of more than 8 characters", name, full);
    }
    return;
  }
  // ABCDEFGH.TXT has its dot at 8 and 12 - 8 - 1 = 3 characters after it, so it passes; A.B.C
  // fails on its second dot.
  if (dot > 8 || component.size() - dot - 1 > 3 ||
      component.find('.', dot + 1) != std::string_view::npos) {
    broken("a component that is not 8.3", name, full);
  }
}

void checkFullName(std::string_view full, std::string_view name, bool wildcards,
                   char expectedDrive) {
  if (full.size() > rt::maxFullNameLength) {
    broken("a full name longer than 128 characters", name, full);
  }
  // The length test comes first because the indexing here and in the drive check below needs it.
  if (full.size() < 3 || full[1] != ':' || !isSeparator(full[2])) {
    broken("a full name that is not absolute", name, full);
  }
  if (full[0] != expectedDrive) {
    broken("the wrong drive", name, full);
  }
  std::size_t start = 3;
  // The index runs one past the end so that the last component is checked too: in C:\AB, index 5
  // closes the component that started at 3.
  for (std::size_t i = 3; i <= full.size(); ++i) {
    if (i < full.size() && !isSeparator(full[i])) {
      const char c = full[i];
      if (isForbidden(c)) {
        broken("a forbidden character", name, full);
      }
      if (c >= 'a' && c <= 'z') {
        broken("a lower-case letter", name, full);
      }
      if (!wildcards && (c == '*' || c == '?')) {
        broken("a wildcard", name, full);
      }
      continue;
    }
    checkComponent(full.substr(start, i - start), name, full);
    start = i + 1;
  }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  Drives dos;
  dos.current = input.ConsumeIntegralInRange<std::uint8_t>(0, kDriveCount - 1);
  const int known = input.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < known; ++i) {
    const auto drive = input.ConsumeIntegralInRange<std::size_t>(0, kDriveCount - 1);
    // A drive drawn twice keeps the later directory, so fewer than the drawn number may be known.
    dos.directories[drive] = directoryFrom(input);
  }
  const bool wildcards = input.ConsumeBool();
  const std::string name = input.ConsumeRemainingBytesAsString();

  std::string full;
  try {
    full = rt::resolveName(dos, name, wildcards);
  } catch (const rt::RunError& failure) {
    if (failure.number() != rt::error::badFileName &&
        failure.number() != rt::error::deviceUnavailable) {
      broken("a failure other than 64 and 68", name, "");
    }
    return 0;
  }
  const bool namesDrive = name.size() >= 2 && name[1] == ':';
  const char drive = namesDrive ? upper(name[0]) : static_cast<char>('A' + dos.current);
  checkFullName(full, name, wildcards, drive);
  try {
    // The flag must be the same as before, or a wildcard accepted the first time could be refused
    // now. Here even 64 or 68 counts as broken, since the name has already been accepted.
    if (rt::resolveName(dos, full, wildcards) != full) {
      broken("a full name that does not resolve to itself", name, full);
    }
  } catch (const rt::RunError&) {
    broken("a full name that does not resolve", name, full);
  }
  return 0;
}
