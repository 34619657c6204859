/*
 * Writes the lines of a check and keeps the exit code a run would give. end() leaves the check by
 * throwing CheckEnds, which checkSetUp catches before it calls finish(), so the closing line
 * appears after an early end as well as after a full pass.
 */
#include "app/check_report.h"

#include "rt/message_table.h"

namespace app {
namespace {

std::string_view meaningOf(rt::ExitCode code) {
  switch (code) {
    case rt::ExitCode::normal:
      return "the packet is renamed and the counter advanced";
    case rt::ExitCode::recovery:
      return "a file is missing, nothing is renamed";
    case rt::ExitCode::fatal:
      return "the run ends in the fatal report";
    case rt::ExitCode::breakKey:
      return "the break key";
    case rt::ExitCode::cannotStart:
      return "the run cannot start";
    case rt::ExitCode::packetKeptName:
      return "the packet keeps its name";
    case rt::ExitCode::directoryBusy:
      return "another run holds the directory";
    case rt::ExitCode::backupNotMade:
      return "the packet is renamed and the counter advanced, but no backup is made";
    case rt::ExitCode::packetIncomplete:
      return "the packet is still being written, nothing is renamed";
    default:
      // A code added later has its meaning in the manual before it has one here.
      return "see brixsel(1)";
  }
}

}  // namespace

void CheckReport::line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fputc('\n', out_);
  // Flushed line by line, so what was found so far is out even if a later step stalls.
  std::fflush(out_);
}

void CheckReport::end(std::string_view text, rt::ExitCode code) {
  line(text);
  // Stored before the throw, because finish() reads the code from here and not from the exception.
  // It replaces a code set earlier by endsWith().
  code_ = code;
  throw CheckEnds{code};
}

int CheckReport::finish() {
  // For cannotStart this gives "exit 4 (the run cannot start)", the words main.cpp prints itself
  // when a start is refused before any report exists; keep the two alike.
  line("check: a run now would exit " + std::to_string(static_cast<int>(code_)) + " (" +
       std::string(meaningOf(code_)) + "); nothing was changed");
  return static_cast<int>(code_);
}

std::string errorText(std::uint16_t number) {
  return "error " + std::to_string(number) + " (" +
         std::string(rt::MessageTable::messageOf(number)) + ")";
}

}  // namespace app
