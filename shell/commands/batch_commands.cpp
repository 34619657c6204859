/*
 * Carries out the batch language by parsing the text after the command word and acting on the
 * session. IF and FOR cut out the command that ends their line and hand it back to
 * session.runCommand(), so such commands can contain one another, except that inFor keeps a FOR
 * from running inside a FOR. GOTO and SHIFT change the innermost batch file, the last of
 * session.batches, and do nothing outside one. The parsing helpers consume the view they are
 * given, so what is left in it afterwards is the rest of the line.
 */
#include "shell/commands/batch_commands.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/dos_names.h"
#include "shell/command_line.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/questions.h"
#include "shell/external_program.h"
#include "shell/messages.h"
#include "shell/path_parts.h"

namespace shell {
namespace {

// DOS compares the first eight characters of a label.
constexpr std::size_t labelLength = 8;

// Only word is made upper case, so keyword has to be given in upper case.
bool equalsWord(std::string_view word, std::string_view keyword) {
  return host::dos_names::toUpper(word) == keyword;
}

// The next word of an IF condition; a quoted part may hold blanks ("a b"=="a b").
std::string_view takeOperand(std::string_view& text, std::string_view stopAt) {
  text = trimLeft(text);
  std::size_t length = 0;
  bool quoted = false;
  while (length < text.size()) {
    const char c = text[length];
    // Inside quotes neither a blank nor stopAt ends the operand. With an empty stopAt only blanks
    // do, and the test for empty is needed because every text starts with an empty one.
    if (!quoted && (isBlank(c) || (!stopAt.empty() && text.substr(length).starts_with(stopAt)))) {
      break;
    }
    // The quotes stay part of the operand, so "a"==a compares unequal.
    quoted = c == '"' ? !quoted : quoted;
    ++length;
  }
  const std::string_view operand = text.substr(0, length);
  text.remove_prefix(length);
  return operand;
}

enum class Condition { holds, fails, malformed };

Condition errorLevelCondition(const Session& session, std::string_view& rest) {
  const std::string_view number = takeWord(rest);
  unsigned level = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), level);
  // The whole word must be a number: "5x" stops before the x and is malformed, and so is "-1",
  // since from_chars() takes no minus sign for an unsigned type.
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) {
    return Condition::malformed;
  }
  // With an error level of 2, IF ERRORLEVEL 1 holds and IF ERRORLEVEL 3 fails, so a batch file has
  // to test the higher codes first.
  return session.errorLevel >= static_cast<int>(level) ? Condition::holds : Condition::fails;
}

Condition existCondition(Session& session, std::string_view& rest) {
  const std::string_view name = takeWord(rest);
  if (name.empty()) {
    return Condition::malformed;
  }
  return fileExists(session.dos, name) ? Condition::holds : Condition::fails;
}

Condition comparison(std::string_view& rest) {
  const std::string_view left = takeOperand(rest, "==");
  rest = trimLeft(rest);
  // Blanks may stand around "==", but an empty left side is a syntax error; batch files avoid it
  // by quoting a parameter that may be empty.
  if (left.empty() || !rest.starts_with("==")) {
    return Condition::malformed;
  }
  rest.remove_prefix(2);
  const std::string_view right = takeOperand(rest, "");
  if (right.empty()) {
    return Condition::malformed;
  }
  return left == right ? Condition::holds : Condition::fails;
}

// The items of a FOR set: blanks, commas, semicolons and "=" separate them.
std::vector<std::string> setItems(std::string_view set) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : set) {
    if (isBlank(c) || c == ',' || c == ';' || c == '=') {
      if (!item.empty()) {
        items.push_back(std::move(item));
        // A moved-from string has an unspecified value, so it is cleared before the next item is
        // built.
        item.clear();
      }
      continue;
    }
    item += c;
  }
  if (!item.empty()) {
    items.push_back(std::move(item));
  }
  return items;
}

// What FOR gives its variable for one item: the files a wildcard matches, in name order and
// with the directory as written, or the item itself.
std::vector<std::string> expandItem(host::Dos& dos, const std::string& item) {
  if (!host::dos_names::hasWildcard(item)) {
    return {item};
  }
  // The names are collected before any command runs, so commands that delete or create files do
  // not disturb the search. A pattern that matches nothing gives an empty list, and FOR then runs
  // nothing for it.
  std::vector<std::string> names;
  host::FindState search;
  const std::string_view directory = directoryPart(item);
  constexpr std::uint8_t files =
      host::attribute::readOnly | host::attribute::hidden | host::attribute::system;
  for (auto found = dos.findFirst(item, files, search); found.ok(); found = dos.findNext(search)) {
    names.push_back(joinPath(directory, found.value.name));
  }
  return names;
}

std::string substitute(std::string_view command, std::string_view variable,
                       std::string_view value) {
  std::string result;
  for (std::size_t at = command.find(variable); at != std::string_view::npos;
       at = command.find(variable)) {
    result += command.substr(0, at);
    result += value;
    // The search goes on behind the variable, so a value that itself holds "%f" is not replaced
    // again. Case counts: "%F" is left alone when the variable is "%f".
    command.remove_prefix(at + variable.size());
  }
  result += command;
  return result;
}

}  // namespace

void echoCommand(Session& session, std::string_view rest) {
  ShellIo& io = session.io();
  // "ECHO." and its kin print what follows the mark, even if that is blank or "ON".
  if (!rest.empty() && !isBlank(rest.front())) {
    io.writeLine(rest.substr(1));
    return;
  }
  const std::string setting = host::dos_names::toUpper(trim(rest));
  if (setting.empty()) {
    io.writeLine(session.echoOn ? message::echoIsOn : message::echoIsOff);
    return;
  }
  if (setting == "ON" || setting == "OFF") {
    session.echoOn = setting == "ON";
    return;
  }
  // The setting was not empty, so rest starts with a blank. Only that one is dropped: two blanks
  // before "hi" print as " hi".
  io.writeLine(rest.substr(1));
}

void remarkCommand(Session& /*session*/, std::string_view /*arguments*/) {}

void callCommand(Session& session, std::string_view rest) {
  const std::string_view name = takeWord(rest);
  if (name.empty()) {
    return;
  }
  runNamedProgram(session, name, rest, false);
}

void exitCommand(Session& session, std::string_view /*arguments*/) {
  // Ending the batches alone would not stop a FOR that is under way; its loop looks at this flag.
  session.exitRequested = true;
  session.stopBatches();
}

void ifCommand(Session& session, std::string_view rest) {
  std::string_view probe = rest;
  const bool negated = equalsWord(takeWord(probe), "NOT");
  // The word is taken from a copy, so rest moves on only when it really was NOT.
  if (negated) {
    rest = probe;
  }
  probe = rest;
  const std::string_view keyword = takeWord(probe);
  Condition condition = Condition::malformed;
  if (equalsWord(keyword, "ERRORLEVEL")) {
    condition = errorLevelCondition(session, probe);
    rest = probe;
  } else if (equalsWord(keyword, "EXIST")) {
    condition = existCondition(session, probe);
    rest = probe;
  } else {
    // The word read as a keyword is the start of the left operand here, so the comparison reads
    // from rest and not from probe.
    condition = comparison(rest);
  }
  const std::string_view command = trimLeft(rest);
  if (condition == Condition::malformed || command.empty()) {
    session.io().writeLine(message::syntaxError);
    return;
  }
  // The command runs when exactly one of the two is true: the condition holds without NOT, or
  // fails with it.
  if ((condition == Condition::holds) != negated) {
    session.runCommand(command);
  }
}

void gotoCommand(Session& session, std::string_view arguments) {
  if (!session.inBatch()) {
    return;
  }
  std::string_view label = trimLeft(arguments);
  while (label.starts_with(':')) {
    label.remove_prefix(1);
  }
  label = takeWord(label);
  // "longlabel1" and "longlabel2" are both cut to "LONGLABE", so GOTO takes whichever stands first
  // in the file.
  const std::string wanted = host::dos_names::toUpper(label.substr(0, labelLength));
  BatchRun& batch = session.batches.back();
  // The search starts at the top of the file, so GOTO can go backwards and form loops.
  for (std::size_t index = 0; index < batch.lines.size(); ++index) {
    std::string_view line = trimLeft(batch.lines[index]);
    if (!line.starts_with(':')) {
      continue;
    }
    line.remove_prefix(1);
    const std::string_view name = takeWord(line);
    if (host::dos_names::toUpper(name.substr(0, labelLength)) == wanted) {
      // For a label on the last line this is lines.size(), one past the end.
      batch.next = index + 1;
      return;
    }
  }
  session.io().writeLine(message::labelNotFound);
  session.finishBatch();
}

void shiftCommand(Session& session, std::string_view /*arguments*/) {
  if (!session.inBatch()) {
    return;
  }
  std::vector<std::string>& parameters = session.batches.back().parameters;
  if (!parameters.empty()) {
    parameters.erase(parameters.begin());
  }
}

void forCommand(Session& session, std::string_view rest) {
  ShellIo& io = session.io();
  const std::string_view variable = takeWord(rest);
  std::string_view in = rest;
  const bool hasIn = equalsWord(takeWord(in), "IN");
  in = trimLeft(in);
  const std::size_t close = in.find(')');
  // The variable is exactly two characters, such as "%f"; in a batch file "%%f" has already become
  // that by the time the line gets here.
  if (variable.size() != 2 || variable.front() != '%' || !hasIn || !in.starts_with('(') ||
      close == std::string_view::npos) {
    io.writeLine(message::syntaxError);
    return;
  }
  const std::string_view set = in.substr(1, close - 1);
  std::string_view after = in.substr(close + 1);
  const bool hasDo = equalsWord(takeWord(after), "DO");
  const std::string_view command = trimLeft(after);
  if (!hasDo || command.empty()) {
    io.writeLine(message::syntaxError);
    return;
  }
  if (session.inFor) {
    io.writeLine(message::forCannotNest);
    return;
  }
  // Set only once the line has been parsed, and cleared on both ways out below; left set, it would
  // make every later FOR fail as nested.
  session.inFor = true;
  for (const std::string& item : setItems(set)) {
    // Each item is expanded when its turn comes, so a pattern also finds files made by the
    // commands of earlier items.
    for (const std::string& value : expandItem(session.dos, item)) {
      // Tested before each command, so a pending break or an EXIT ends the whole FOR and not just
      // one pass.
      if (session.console().breakPending() || session.exitRequested) {
        session.inFor = false;
        return;
      }
      session.runCommand(substitute(command, variable, value));
    }
  }
  session.inFor = false;
}

void pauseCommand(Session& session, std::string_view /*arguments*/) { waitForKey(session); }

}  // namespace shell
