#include "shell/commands/choice_command.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "shell/command_line.h"
#include "shell/messages.h"

namespace shell {
namespace {

// What DOS's CHOICE leaves for a command line it cannot carry out, and for a break.
constexpr int kErrorLevelFailed = 255;
constexpr int kErrorLevelBroken = 0;
constexpr int kLongestTimeout = 99;
constexpr std::string_view kBell = "\a";

struct ChoiceRequest {
  std::string keys = "YN";
  bool showKeys = true;
  bool caseSensitive = false;
  std::optional<char> timeoutKey;
  int timeoutSeconds = 0;
  std::string text;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "/C:abc" or "/Cabc": the text after the letter, without its colon.
std::string_view switchValue(std::string_view word) {
  std::string_view value = word.substr(2);
  if (value.starts_with(':')) {
    value.remove_prefix(1);
  }
  return value;
}

// "/T:c,nn": the default key and the seconds; none when malformed.
bool parseTimeout(std::string_view value, ChoiceRequest& request) {
  const std::size_t comma = value.find(',');
  if (comma != 1 || value.size() < 3 || value.size() > 4) {
    return false;
  }
  int seconds = 0;
  for (const char digit : value.substr(2)) {
    if (digit < '0' || digit > '9') {
      return false;
    }
    seconds = seconds * 10 + (digit - '0');
  }
  if (seconds > kLongestTimeout) {
    return false;
  }
  request.timeoutKey = value.front();
  request.timeoutSeconds = seconds;
  return true;
}

std::string_view withoutQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The request, or the complaint that ends the command.
std::optional<ChoiceRequest> parseChoice(std::string_view arguments, std::string& complaint) {
  ChoiceRequest request;
  std::string_view rest = trimLeft(arguments);
  while (rest.starts_with('/')) {
    std::string_view after = rest;
    const std::string_view word = takeWord(after);
    const char letter = word.size() >= 2 ? upper(word[1]) : '\0';
    if (letter == 'C') {
      request.keys = std::string(switchValue(word));
      if (request.keys.empty()) {
        complaint = message::choiceKeysSyntax;
        return std::nullopt;
      }
    } else if (letter == 'N' && word.size() == 2) {
      request.showKeys = false;
    } else if (letter == 'S' && word.size() == 2) {
      request.caseSensitive = true;
    } else if (letter == 'T') {
      if (!parseTimeout(switchValue(word), request)) {
        complaint = message::choiceTimeoutSyntax;
        return std::nullopt;
      }
    } else {
      complaint = message::aboutFile(message::invalidSwitch, word);
      return std::nullopt;
    }
    rest = trimLeft(after);
  }
  request.text = std::string(withoutQuotes(trimRight(rest)));
  if (!request.caseSensitive) {
    for (char& key : request.keys) {
      key = upper(key);
    }
  }
  return request;
}

// The place (from 1) of `key` among the keys allowed; none when it is not one of them.
std::optional<int> placeOf(const ChoiceRequest& request, char key) {
  const char wanted = request.caseSensitive ? key : upper(key);
  const std::size_t found = request.keys.find(wanted);
  if (found == std::string::npos) {
    return std::nullopt;
  }
  return static_cast<int>(found) + 1;
}

std::string promptOf(const ChoiceRequest& request) {
  std::string prompt = request.text;
  if (!request.showKeys) {
    return prompt;
  }
  if (!prompt.empty()) {
    prompt += ' ';
  }
  prompt += '[';
  for (std::size_t at = 0; at < request.keys.size(); ++at) {
    if (at > 0) {
      prompt += ',';
    }
    prompt += request.keys[at];
  }
  prompt += "]?";
  return prompt;
}

// The key taken: shown, with the line end, and its place as ERRORLEVEL.
void take(Session& session, const ChoiceRequest& request, int place) {
  ShellIo& io = session.io();
  io.write(std::string(1, request.keys[static_cast<std::size_t>(place - 1)]));
  io.write(lineEnd);
  session.errorLevel = place;
}

using Clock = std::chrono::steady_clock;

// The next key, or, with a timeout, no key once the deadline has passed.
ShellIo::TimedKey nextKey(ShellIo& io, bool timed, Clock::time_point deadline) {
  ShellIo::TimedKey read;
  if (timed) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return io.readKeyWithin(std::max(left, std::chrono::milliseconds(0)));
  }
  read.key = io.readKey();
  return read;
}

// Keys until one of the request's, the timeout, Ctrl+C or the input's end.
void awaitAnswer(Session& session, const ChoiceRequest& request, std::optional<int> timeoutPlace) {
  ShellIo& io = session.io();
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  for (;;) {
    if (session.console().breakPending()) {
      io.write(lineEnd);
      session.errorLevel = kErrorLevelBroken;
      return;
    }
    const ShellIo::TimedKey read = nextKey(io, timeoutPlace.has_value(), deadline);
    if (read.timedOut) {
      take(session, request, *timeoutPlace);
      return;
    }
    if (!read.key) {
      if (session.console().breakPending()) {
        continue;
      }
      // The input ended without an answer: the default when there is one, else a failure
      // rather than a wait that nothing can end.
      if (timeoutPlace) {
        take(session, request, *timeoutPlace);
        return;
      }
      io.write(lineEnd);
      session.errorLevel = kErrorLevelFailed;
      return;
    }
    if (const std::optional<int> place = placeOf(request, *read.key)) {
      take(session, request, *place);
      return;
    }
    // A line end from a file is no key pressed; any other wrong key gets the beep.
    if (*read.key != '\r' && *read.key != '\n') {
      io.write(kBell);
    }
  }
}

}  // namespace

void choiceCommand(Session& session, std::string_view arguments) {
  ShellIo& io = session.io();
  std::string complaint;
  const std::optional<ChoiceRequest> request = parseChoice(arguments, complaint);
  if (!request) {
    io.writeLine(complaint);
    session.errorLevel = kErrorLevelFailed;
    return;
  }
  std::optional<int> timeoutPlace;
  if (request->timeoutKey) {
    timeoutPlace = placeOf(*request, *request->timeoutKey);
    if (!timeoutPlace) {
      io.writeLine(message::choiceTimeoutNotAKey);
      session.errorLevel = kErrorLevelFailed;
      return;
    }
  }
  io.write(promptOf(*request));
  awaitAnswer(session, *request, timeoutPlace);
}

}  // namespace shell
