// DosWindows's hold of a file against writers, kept apart from the rest of its services.
#include "host/common/windows/windows_text.h"
#include "host/dos/windows/dos_windows.h"

namespace host {

DosResult<bool> DosWindows::holdAgainstWriters(std::string_view path) {
  writeHold_.reset();
  auto place = locate(path);
  if (!place.ok()) {
    return failed<bool>(place.status);
  }
  if (place.value.device || place.value.hostName.empty()) {
    return {true, {}};  // nothing to guard: the run's own open of it reports what it is
  }
  UniqueHandle held(CreateFileW(wideOfUtf8(place.value.full()).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held.valid()) {
    // A sharing violation is a writer at work (or one that shares nothing); anything else is
    // a file that cannot be guarded so, left to the run's own open.
    return {GetLastError() != ERROR_SHARING_VIOLATION, {}};
  }
  writeHold_ = std::move(held);
  return {true, {}};
}

}  // namespace host
