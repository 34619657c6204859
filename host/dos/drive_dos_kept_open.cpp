#include "host/dos/dos_path.h"
#include "host/dos/drive_dos.h"

// A file opened before the run, kept for the run's own open of it: one open and one read of
// the configuration instead of two.
namespace host {

std::string DriveDos::fullNameOf(std::string_view path) {
  const auto parsed = parseDosPath(path, drives_);
  return parsed.ok() ? fullName(parsed.value) : std::string();
}

void DriveDos::keepForNextOpen(std::string_view path, Handle handle) {
  if (keptOpen_) {
    ignoreStatus(close(keptOpen_->handle));
    keptOpen_.reset();
  }
  std::string name = fullNameOf(path);
  if (name.empty()) {
    ignoreStatus(close(handle));
    return;
  }
  keptOpen_ = KeptOpen{std::move(name), handle};
}

std::optional<Handle> DriveDos::takeKeptOpen(std::string_view path, Access access) {
  if (!keptOpen_) {
    return std::nullopt;
  }
  const KeptOpen kept = std::move(*keptOpen_);
  keptOpen_.reset();
  if (access == Access::read && fullNameOf(path) == kept.fullName) {
    return kept.handle;
  }
  // Read only, and at its start: nothing to lose at its close.
  ignoreStatus(close(kept.handle));
  return std::nullopt;
}

}  // namespace host
