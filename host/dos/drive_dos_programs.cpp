#include "host/dos/dos_path.h"
#include "host/dos/drive_dos.h"
#include "host/dos/host_directories.h"

namespace host {
namespace {

constexpr std::string_view comspecPrefix = "COMSPEC=";
constexpr std::string_view defaultComspec = "COMSPEC=Z:\\COMMAND.COM";
constexpr std::string_view systemInterpreter = "Z:\\COMMAND.COM";

// The full name of a program on the system drive, the key of its kept answer; empty for a
// name on any other drive.
std::string systemDriveName(std::string_view program, const DriveTable& drives) {
  // The default COMSPEC, asked about before every command, is its own full name: whole,
  // upper case and on a drive of its own, it does not depend on any current directory.
  if (program == systemInterpreter && drives.exists(DriveTable::systemDrive)) {
    return std::string(systemInterpreter);
  }
  const auto parsed = parseDosPath(program, drives);
  const bool onSystemDrive = parsed.ok() && parsed.value.drive == DriveTable::systemDrive;
  return onSystemDrive ? fullName(parsed.value) : std::string();
}

}  // namespace

const std::vector<std::string>& DriveDos::environment() {
  if (!environment_) {
    environment_ = dosEnvironment();
  }
  return *environment_;
}

std::vector<std::string> DriveDos::dosEnvironment() const {
  std::vector<std::string> entries;
  bool hasComspec = false;
  for (std::string& entry : processEnvironment()) {
    const bool comspec = entry.starts_with(comspecPrefix);
    if (comspec && isHostShell(std::string_view(entry).substr(comspecPrefix.size()))) {
      continue;
    }
    hasComspec = hasComspec || comspec;
    entries.push_back(std::move(entry));
  }
  if (!hasComspec) {
    entries.emplace_back(defaultComspec);
  }
  return entries;
}

DosResult<std::string> DriveDos::startableFile(std::string_view program) {
  auto place = locate(program);
  if (!place.ok()) {
    return failed<std::string>(place.status);
  }
  if (place.value.device) {
    return failed<std::string>(fail(DosError::accessDenied));
  }
  if (place.value.hostName.empty()) {
    return failed<std::string>(fail(DosError::fileNotFound));
  }
  std::string full = place.value.full();
  const auto entry = entryAt(full);
  if (!entry) {
    return failed<std::string>(fail(DosError::fileNotFound));
  }
  if (entry->isDirectory()) {
    return failed<std::string>(fail(DosError::accessDenied));
  }
  return {std::move(full), {}};
}

DosStatus DriveDos::runHostProgram(const std::string& hostPath, std::string_view commandTail) {
  if (programs_ == nullptr) {
    return {DosError::invalidFunction};
  }
  return programs_->run(hostPath, commandTail, environment(), drives_, &lastProgramStopped_);
}

DosStatus DriveDos::execute(std::string_view program, std::string_view commandTail) {
  lastProgramStopped_ = false;
  const auto file = startableFile(program);
  if (!file.ok()) {
    return file.status;
  }
  programStarting();
  const DosStatus result = runHostProgram(file.value, commandTail);
  if (!result.ok()) {
    return fail(result.error);
  }
  return result;
}

DosStatus DriveDos::executeProgram(std::string_view program, std::string_view commandTail,
                                   const std::vector<std::string>& environment) {
  const auto file = startableFile(program);
  if (!file.ok()) {
    return file.status;
  }
  if (programs_ == nullptr) {
    return fail(DosError::invalidFunction);
  }
  programStarting();
  const DosStatus result =
      programs_->runCommand(file.value, commandTail, environment, drives_, returnCode_);
  if (!result.ok()) {
    return fail(result.error);
  }
  return result;
}

std::optional<FileIdentity> DriveDos::programFile(std::string_view program) {
  // Asking is no DOS call: a failed lookup must not change what 59h reports.
  const std::uint16_t extended = extendedError_;
  auto place = locate(program);
  extendedError_ = extended;
  if (!place.ok() || place.value.hostName.empty()) {
    return std::nullopt;
  }
  return programIdentity(place.value.full());
}

bool DriveDos::isBundledInterpreter(std::string_view program) {
  // Z: is the read-only system drive: what its COMMAND.COM is, is looked up once, and so is
  // what any other name on it is (the default COMSPEC asked about before every command).
  if (!bundledInterpreter_) {
    bundledInterpreter_ = drives_.exists(DriveTable::systemDrive) ? programFile(systemInterpreter)
                                                                  : std::optional<FileIdentity>();
    // Its own name is the interpreter exactly when the lookup just made found one.
    if (const std::string name = systemDriveName(systemInterpreter, drives_); !name.empty()) {
      systemDriveAnswers_.emplace(name, bundledInterpreter_->has_value());
    }
  }
  const std::optional<FileIdentity>& bundled = *bundledInterpreter_;
  if (!bundled) {
    return false;
  }
  const std::string name = systemDriveName(program, drives_);
  if (!name.empty()) {
    if (const auto known = systemDriveAnswers_.find(name); known != systemDriveAnswers_.end()) {
      return known->second;
    }
  }
  const auto named = programFile(program);
  const bool answer = named && *named == *bundled;
  if (!name.empty()) {
    systemDriveAnswers_.emplace(name, answer);
  }
  return answer;
}

}  // namespace host
