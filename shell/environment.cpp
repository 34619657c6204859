/*
 * Keeps variables as NAME=value strings in one list and matches names without regard to case.
 * Reading and setting share find(), so both act on the first entry that matches.
 */
#include "shell/environment.h"

#include <algorithm>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

Environment::Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

std::vector<std::string>::const_iterator Environment::find(std::string_view name) const {
  const std::string wanted = host::dos_names::toUpper(name);
  return std::find_if(entries_.begin(), entries_.end(), [&](const std::string& entry) {
    return host::dos_names::toUpper(nameOf(entry)) == wanted;
  });
}

std::optional<std::string> Environment::get(std::string_view name) const {
  const auto found = find(name);
  // An entry without "=" reads as unset, though set() can still replace or erase it.
  if (found == entries_.end() || found->find('=') == std::string::npos) {
    return std::nullopt;
  }
  // Only the first "=" separates: "A=b=c" gives "b=c".
  return found->substr(found->find('=') + 1);
}

void Environment::set(std::string_view name, std::string_view value) {
  const auto found = find(name);
  if (value.empty()) {
    if (found != entries_.end()) {
      entries_.erase(found);
    }
    return;
  }
  std::string entry = host::dos_names::toUpper(name);
  entry += '=';
  entry += value;
  if (found != entries_.end()) {
    // Goes by index because find() returns a const iterator; the entry keeps its place.
    entries_[static_cast<std::size_t>(found - entries_.begin())] = std::move(entry);
    return;
  }
  entries_.push_back(std::move(entry));
}

}  // namespace shell
