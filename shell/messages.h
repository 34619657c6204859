/*
 * Holds the interpreter's fixed texts as views of string literals, and declares helpers for the
 * texts that depend on a file name, a count or the status of a failed DOS call. The constants
 * carry no closing line end, so ending the line is left to whoever writes them. The helpers that
 * put a text together return a string of their own, while the one that picks words for a status
 * returns a view.
 */
#pragma once
// Everything the interpreter says, in the words DOS interpreters use.
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace shell::message {

// A view of a literal stays valid for the whole run, so these can be stored or returned without
// copying the characters; inline makes each one a single object across all the files that include
// this header.
inline constexpr std::string_view badCommand = "Bad command or file name";
inline constexpr std::string_view invalidDrive = "Invalid drive specification";
inline constexpr std::string_view invalidDirectory = "Invalid directory";
inline constexpr std::string_view fileNotFound = "File not found";
inline constexpr std::string_view duplicateName = "Duplicate file name or file not found";
inline constexpr std::string_view copiedOntoItself = "File cannot be copied onto itself";
inline constexpr std::string_view insufficientDiskSpace = "Insufficient disk space";
inline constexpr std::string_view parameterMissing = "Required parameter missing";
inline constexpr std::string_view tooManyParameters = "Too many parameters";
inline constexpr std::string_view invalidParameter = "Invalid parameter";
inline constexpr std::string_view invalidSwitch = "Invalid switch";
inline constexpr std::string_view contentLost = "Content of destination lost before copy";
inline constexpr std::string_view allFilesDeleted = "All files in directory will be deleted!";
inline constexpr std::string_view areYouSure = "Are you sure (Y/N)?";
inline constexpr std::string_view unableToCreateDirectory = "Unable to create directory";
// The one text here that spans two lines. The break inside it is CR LF, so code that counts screen
// rows must take it as two.
inline constexpr std::string_view cannotRemoveDirectory =
    "Invalid path, not directory,\r\nor directory not empty";
inline constexpr std::string_view removeCurrentDirectory = "Attempt to remove current directory";
inline constexpr std::string_view syntaxError = "Syntax error";
inline constexpr std::string_view insufficientMemory = "Insufficient memory";
inline constexpr std::string_view generalFailure = "General failure";
inline constexpr std::string_view echoIsOn = "ECHO is on";
inline constexpr std::string_view echoIsOff = "ECHO is off";
inline constexpr std::string_view labelNotFound = "Label not found";
inline constexpr std::string_view forCannotNest = "FOR cannot be nested";
inline constexpr std::string_view pressAnyKey = "Press any key to continue . . .";
// The closing blank is part of the text and keeps the typed answer apart from the question;
// areYouSure ends without one.
inline constexpr std::string_view terminateBatch = "Terminate batch job (Y/N)? ";
inline constexpr std::string_view fileCreationError = "File creation error";
inline constexpr std::string_view noPath = "No Path";
inline constexpr std::string_view outOfEnvironmentSpace = "Out of environment space";
inline constexpr std::string_view choiceKeysSyntax =
    "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices";
inline constexpr std::string_view choiceTimeoutSyntax =
    "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn";
inline constexpr std::string_view choiceTimeoutNotAKey =
    "CHOICE: Timeout default not in specified (or default) choices.";
inline constexpr std::string_view noHelp = "No help is available for that command";

// "File not found - ftp.ext": the name as the user wrote it.
std::string aboutFile(std::string_view what, std::string_view name);
// "        1 file(s) copied"
std::string filesCopied(int count);
// The words for a failed DOS call that has no message of its own above.
std::string_view failure(const host::DosStatus& status);

}  // namespace shell::message
