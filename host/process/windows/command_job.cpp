/*
 * Ties each command to one kill-on-close job, which is made on the first call and shared by later
 * ones.
 */
#include "host/process/windows/command_job.h"

namespace host {
namespace {

HANDLE makeJob() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

void tieToProgram(HANDLE process) noexcept {
  // Never inherited and never closed: the program's end closes it.
  static const HANDLE job = makeJob();
  // A failed makeJob is remembered as null and not retried, so every later command runs untied as
  // well.
  if (job != nullptr) {
    AssignProcessToJobObject(job, process);
  }
}

}  // namespace host
