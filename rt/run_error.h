#pragma once
// A failure of a service or of the run's arithmetic: a 16-bit number, class in the high
// byte. Services raise it; only the error trap catches it.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace rt {

namespace error {
inline constexpr std::uint16_t illegalFunctionCall = 5;
inline constexpr std::uint16_t overflow = 6;
inline constexpr std::uint16_t outOfMemory = 7;
inline constexpr std::uint16_t divisionByZero = 11;
inline constexpr std::uint16_t typeMismatch = 13;
inline constexpr std::uint16_t outOfStringSpace = 14;
inline constexpr std::uint16_t resumeWithoutError = 20;
inline constexpr std::uint16_t deviceTimeout = 24;
inline constexpr std::uint16_t deviceFault = 25;
inline constexpr std::uint16_t outOfPaper = 27;
inline constexpr std::uint16_t badFileNameOrNumber = 52;
inline constexpr std::uint16_t fileNotFound = 53;
inline constexpr std::uint16_t badFileMode = 54;
inline constexpr std::uint16_t fileAlreadyOpen = 55;
inline constexpr std::uint16_t deviceIoError = 57;
inline constexpr std::uint16_t diskFull = 61;
inline constexpr std::uint16_t inputPastEndOfFile = 62;
inline constexpr std::uint16_t badFileName = 64;
inline constexpr std::uint16_t tooManyFiles = 67;
inline constexpr std::uint16_t deviceUnavailable = 68;
inline constexpr std::uint16_t permissionDenied = 70;
inline constexpr std::uint16_t diskNotReady = 71;
inline constexpr std::uint16_t diskMediaError = 72;
inline constexpr std::uint16_t pathFileAccessError = 75;
inline constexpr std::uint16_t pathNotFound = 76;

inline constexpr std::uint16_t breakKey = 0x800D;
// Another run held the working directory for the whole wait; like the break, never trapped.
inline constexpr std::uint16_t directoryBusy = 0x8810;
// The lock of the working directory cannot be had at all; never trapped either, and its
// RunError carries the line that says why.
inline constexpr std::uint16_t lockRefused = 0x8811;
// Another process kept the packet open for writing for the whole wait; never trapped either.
inline constexpr std::uint16_t packetIncomplete = 0x8812;
inline constexpr std::uint16_t stringSpaceCorrupt = 0x9000;
inline constexpr std::uint16_t outOfStackSpace = 0x9007;
inline constexpr std::uint16_t requiresDos210 = 0x9800;
inline constexpr std::uint16_t memoryArena = 0x9803;
inline constexpr std::uint16_t farHeapCorrupt = 0x9804;
}  // namespace error

class RunError : public std::exception {
 public:
  explicit RunError(std::uint16_t number) : number_(number) {}
  // A failure whose number alone cannot tell the user enough: `detail` is the line for them.
  RunError(std::uint16_t number, std::string detail)
      : number_(number), detail_(std::move(detail)) {}

  [[nodiscard]] std::uint16_t number() const { return number_; }
  [[nodiscard]] std::uint8_t errorClass() const { return static_cast<std::uint8_t>(number_ >> 8); }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] const char* what() const noexcept override { return "run error"; }

 private:
  std::uint16_t number_;
  std::string detail_;
};

[[noreturn]] inline void raiseError(std::uint16_t number) { throw RunError(number); }

}  // namespace rt
