#pragma once
// The program's text screen: clear, place the cursor, print texts and numbers. Printed
// text goes to the screen, or to standard output when that is redirected.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos/dos.h"
#include "host/terminal/video.h"

namespace rt {

// Receives a copy of the printed text while the printer echo is on.
class EchoSink {
 public:
  virtual ~EchoSink() = default;
  virtual void echo(std::string_view bytes) = 0;
};

class Console {
 public:
  // `redirected`: standard output is no console, so printed text goes there through `dos`.
  Console(host::Video& video, host::Dos& dos, bool redirected);

  void clearScreen();
  void placeCursor(std::int16_t row, std::int16_t column);  // raises 5 when off the screen
  void printText(std::string_view text);
  void printLine(std::string_view text);
  void printNumberLine(std::int16_t value);

  // The error trap wrote CR LF straight to standard output: follow it with the cursor.
  void followDirectLineEnd();
  // It wrote text without a line end (the report, "*Break*"): the cursor moves on past it,
  // wrapping at the last column as the screen does, so that what follows does not cover it.
  void followDirectText(std::size_t length);
  // Around a command: the screen's cursor is shown at the console's position, and afterwards
  // the console goes on where the command left the screen's cursor.
  void handOver();
  void takeBack();

  // A command carried out inside the program prints through the console, so that afterwards
  // the console goes on where that output ended without asking the screen. Called after
  // handOver(), for that command only.
  void followCommand();
  // The command's output as a terminal shows a program's: CR, LF, backspace, tab and bell act
  // (LF starts a new line), every other byte shows its symbol, and the whole screen scrolls as
  // it does for any program. To standard output unchanged when that is redirected.
  void commandOutput(std::string_view bytes);
  // The terminal itself echoed these bytes (a line typed at the command's prompt): the
  // console's position follows them, nothing is drawn.
  void followCommandEcho(std::string_view bytes);
  // The run is about to wait (another run's lock, a packet still being written): the screen,
  // cursor included, shows now what the run has drawn, as it will for the whole wait.
  void settle() { video_.settle(); }
  // End of the run: the screen's cursor is shown at the console's position.
  void restoreCursor();

  void setEchoSink(EchoSink* sink) { echo_ = sink; }

  [[nodiscard]] host::ScreenPosition cursor() const;
  [[nodiscard]] int streamColumn() const { return streamColumn_; }
  [[nodiscard]] bool redirected() const { return redirected_; }

  // A blank or "-", the digits, and a blank.
  static std::string numberText(std::int16_t value);

 private:
  void adoptStartCursor() const;
  void beginScreenUse();
  void finishOnScreen();
  [[nodiscard]] host::ScreenPosition shownPosition() const;
  [[nodiscard]] bool needsFitBreak(std::size_t length, int column) const;

  void print(std::string_view text, bool endLine);
  void printToScreen(std::string_view text, bool fitBreak, bool endLine);
  void printRedirected(std::string_view text, bool fitBreak, bool endLine);
  void streamByte(char byte);
  void writeStandardOutput(std::string_view bytes);
  void echo(std::string_view text, bool fitBreak, bool endLine);

  void writeOnScreen(std::string_view text);
  void writeCharacter(char byte);
  void controlByte(unsigned char byte);
  void tabOnScreen();
  void cursorRight();
  void cursorLeft();
  void lineEnd();
  void clearAll();
  void advanceCommandCursor(std::string_view bytes, bool draw);
  std::size_t advanceCommandRun(std::string_view bytes, std::size_t next, bool draw);
  void commandControlByte(unsigned char code, bool draw);
  void commandLineFeed(bool draw);
  void writeCommandRedirected(std::string_view bytes);

  host::Video& video_;
  host::Dos& dos_;
  bool redirected_;
  int width_;
  int height_;
  // The screen's cursor is only asked for when the console first needs it, so that a run
  // that begins by clearing the screen never waits for the terminal to answer.
  mutable bool startKnown_ = false;
  mutable bool pendingScroll_ = false;
  mutable host::ScreenPosition cursor_;
  int streamColumn_ = 1;
  // A command prints through the console: its end is known without asking.
  bool followingCommand_ = false;
  EchoSink* echo_ = nullptr;
  std::string outBuffer_;
  std::string echoBuffer_;
};

}  // namespace rt
