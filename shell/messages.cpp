/*
 * Puts together the messages that carry a name or a count, and turns a failed DOS status into
 * words. For a status, the critical error decides first, and the ordinary error code is looked at
 * only when there is none.
 */
#include "shell/messages.h"

#include <cstdio>

namespace shell::message {

std::string aboutFile(std::string_view what, std::string_view name) {
  std::string text(what);
  text += " - ";
  text += name;
  return text;
}

std::string filesCopied(int count) {
  char text[32];
  // The count is padded to nine columns, and larger ones widen the text. Even the longest int, 11
  // characters with its sign, makes 26 with the words and fits the buffer.
  std::snprintf(text, sizeof text, "%9d file(s) copied", count);
  return text;
}

std::string_view failure(const host::DosStatus& status) {
  switch (status.critical) {
    case host::CriticalError::none:
      break;
    case host::CriticalError::writeProtect:
      return "Write protect error";
    case host::CriticalError::notReady:
      return "Not ready error";
    // Any other critical error ends here, without a look at status.error.
    default:
      return generalFailure;
  }
  switch (status.error) {
    case host::DosError::fileNotFound:
      return fileNotFound;
    case host::DosError::pathNotFound:
      return "Path not found";
    case host::DosError::noFreeHandle:
      return "Too many open files";
    case host::DosError::accessDenied:
    case host::DosError::sharingViolation:
    case host::DosError::lockViolation:
      return "Access denied";
    case host::DosError::invalidDrive:
      return invalidDrive;
    case host::DosError::writeProtect:
      return "Write protect error";
    case host::DosError::notReady:
      return "Not ready error";
    case host::DosError::notSameDevice:
      return "Not same device";
    case host::DosError::fileExists:
      return duplicateName;
    default:
      return generalFailure;
  }
}

}  // namespace shell::message
