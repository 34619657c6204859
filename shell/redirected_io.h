#pragma once
// A command's console with its output going to a file or device and its input coming from one,
// as "<", ">", ">>" and "|" make it; the break key stays the console's.
#include <cstdint>
#include <optional>
#include <string>

#include "host/dos/dos.h"
#include "shell/shell_io.h"

namespace shell {

class RedirectedIo : public ShellIo {
 public:
  RedirectedIo(ShellIo& console, host::Dos& dos) : console_(console), dos_(dos) {}

  void sendOutputTo(host::Handle handle) { output_ = handle; }
  void takeInputFrom(host::Handle handle) { input_ = handle; }
  [[nodiscard]] std::optional<host::Handle> output() const { return output_; }
  [[nodiscard]] std::optional<host::Handle> input() const { return input_; }
  // Why a write did not go whole, if one did not: the command's text is lost from there on,
  // and the interpreter says so once the command has ended.
  [[nodiscard]] std::optional<std::string_view> writeFailure() const { return writeFailure_; }

  void write(std::string_view text) override;
  InputLine readLine() override;
  std::optional<char> readKey() override;
  TimedKey readKeyWithin(std::chrono::milliseconds limit) override {
    if (!input_) {
      return console_.readKeyWithin(limit);
    }
    return {readKey(), false};
  }
  [[nodiscard]] bool breakPending() const override { return console_.breakPending(); }
  void clearBreak() override { console_.clearBreak(); }
  void showBreak() override { console_.showBreak(); }
  void clearScreen() override {
    if (!output_) {
      console_.clearScreen();
    }
  }

 private:
  // Reads more of the input into the buffer; false at its end.
  bool fill();

  ShellIo& console_;
  host::Dos& dos_;
  std::optional<host::Handle> output_;
  std::optional<host::Handle> input_;
  std::optional<std::string_view> writeFailure_;
  std::string buffered_;
  bool inputEnded_ = false;
};

}  // namespace shell
