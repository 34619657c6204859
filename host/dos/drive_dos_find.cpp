#include <algorithm>

#include "host/dos/dos_path.h"
#include "host/dos/drive_dos.h"

namespace host {

DosResult<FindEntry> DriveDos::findFirst(std::string_view pattern, std::uint8_t attrs,
                                         FindState& state) {
  state = FindState{};
  // Parsed once, for the root's check and for the lookup.
  const DosError parseError = parseDosPathInto(pattern, drives_, true, parsed_);
  if (parseError == DosError::none && parsed_.components.empty()) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));  // the root itself
  }
  auto place = parseError != DosError::none ? failed<Place>(fail(parseError)) : locateParsed();
  if (!place.ok()) {
    // A bad name finds nothing; a directory that refuses its lookups says so.
    if (place.status.error == DosError::fileNotFound) {
      return failed<FindEntry>(fail(DosError::noMoreFiles));
    }
    return failed<FindEntry>(place.status);
  }
  // Only the volume label was asked for, and these drives have none.
  if (attrs == attribute::volume) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));
  }
  const DosStatus gathered = gatherMatches(place.value, attrs, state.matches);
  if (!gathered.ok()) {
    return failed<FindEntry>(gathered);
  }
  std::sort(state.matches.begin(), state.matches.end(),
            [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  return findNext(state);
}

DosStatus DriveDos::gatherMatches(const Place& where, std::uint8_t attrs,
                                  std::vector<FindEntry>& matches) {
  // Hidden, system and directory entries only when asked for, as DOS finds them.
  const std::uint8_t special = attribute::hidden | attribute::system | attribute::directory;
  auto consider = [&](const std::string& dosName, const HostEntry& entry) {
    if ((entry.attributes & special & ~attrs) != 0) {
      return;
    }
    matches.push_back(FindEntry{dosName, entry.attributes, entry.size, entry.written});
  };
  if (where.device) {
    // A device is found by its name alone, never by a wildcard.
    matches.push_back(FindEntry{where.leaf.upper, attribute::normal, 0, {}});
    return {};
  }
  if (!dos_names::hasWildcard(where.leaf.upper)) {
    // A dangling link is nothing DOS could show.
    const auto entry = where.hostName.empty() ? std::nullopt : entryAt(where.full());
    if (entry) {
      consider(where.leaf.upper, *entry);
    }
    return {};
  }
  const bool listed = listDirectory(where.directory, [&](const std::string& dosName,
                                                         const std::string& /*hostName*/,
                                                         const HostEntry& entry) {
    if (dos_names::matchesPattern(where.leaf.upper, dosName) && !dos_names::deviceNamed(dosName)) {
      consider(dosName, entry);
    }
  });
  // A directory that cannot be listed cannot show that nothing matches.
  if (!listed) {
    return fail(DosError::accessDenied);
  }
  return {};
}

DosResult<FindEntry> DriveDos::findNext(FindState& state) {
  if (state.next >= state.matches.size()) {
    return failed<FindEntry>(fail(DosError::noMoreFiles));
  }
  return {state.matches[state.next++], {}};
}

}  // namespace host
