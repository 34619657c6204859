/*
 * Keeps a list of "NAME=value" entries with a running count of the bytes they take, and answers
 * lookups and changes by upper-case name. The list is either the object's own or a borrowed one,
 * which the first change copies. Lookups scan the list at first and later use an index of
 * positions, so a change to the list must keep the byte count and any built index in step.
 */
#include "shell/environment.h"

#include <algorithm>

#include "host/dos/dos_names.h"

namespace shell {
namespace {

// An entry without '=' is all name, since substr then takes the whole text.
std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// What an entry takes in a DOS environment block: its text and the zero after it.
std::size_t blockSize(std::string_view entry) { return entry.size() + 1; }

}  // namespace

Environment::Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {
  measure();
}

Environment Environment::over(const std::vector<std::string>& kept) {
  Environment environment;
  environment.kept_ = &kept;
  environment.measure();
  return environment;
}

void Environment::measure() {
  size_ = 0;
  for (const std::string& entry : entries()) {
    size_ += blockSize(entry);
  }
  // 30,000 bytes of entries give 34,096, and 1,000 bytes give the 32,768 minimum.
  capacity_ = std::max(dosCapacity, size_ + roomBeyondHost);
}

// Copying keeps the order, so a position found before the call still holds after it.
std::vector<std::string>& Environment::changing() {
  if (kept_ != nullptr) {
    entries_ = *kept_;
    kept_ = nullptr;
  }
  return entries_;
}

void Environment::reindex() const {
  indexed_ = true;
  index_.clear();
  const std::vector<std::string>& entries = this->entries();
  index_.reserve(entries.size());
  hostDuplicates_ = false;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    // The first entry of a name wins, as a search from the start finds it.
    hostDuplicates_ = !index_.emplace(host::dos_names::toUpper(nameOf(entries[at])), at).second ||
                      hostDuplicates_;
  }
}

void Environment::erase(const std::string& upperName, std::size_t at) {
  std::vector<std::string>& entries = changing();
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
  if (!indexed_) {
    return;
  }
  if (hostDuplicates_) {
    reindex();  // a later entry of the same name (the host's names have case) comes forward
    return;
  }
  index_.erase(upperName);
  // Later entries have moved down one place: with entry 2 erased, position 5 becomes 4.
  for (auto& [name, place] : index_) {
    if (place > at) {
      --place;
    }
  }
}

std::optional<std::size_t> Environment::scan(std::string_view upperName) const {
  const std::vector<std::string>& entries = this->entries();
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (host::dos_names::isUpperOf(upperName, nameOf(entries[at]))) {
      return at;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> Environment::find(const std::string& upperName) const {
  if (!indexed_) {
    // Lookups by get and set both count; the ninth builds the index.
    if (++scans_ <= scansBeforeIndex) {
      return scan(upperName);
    }
    reindex();
  }
  const auto found = index_.find(upperName);
  if (found == index_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  const auto found = find(host::dos_names::toUpper(name));
  if (!found) {
    return std::nullopt;
  }
  const std::string& entry = entries()[*found];
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) {
    return std::nullopt;
  }
  return entry.substr(equals + 1);
}

void Environment::set(std::string_view name, std::string_view value) {
  std::string upperName = host::dos_names::toUpper(name);
  const auto found = find(upperName);
  if (value.empty()) {
    if (found) {
      size_ -= blockSize(entries()[*found]);
      erase(upperName, *found);
    }
    return;
  }
  std::string entry = upperName;
  entry += '=';
  entry += value;
  const std::size_t replaced = found ? blockSize(entries()[*found]) : 0;
  // Replacing "A=1" (4 bytes with its zero) by "A=123" (6) takes a size of 100 to 102.
  const std::size_t newSize = size_ - replaced + blockSize(entry);
  if (newSize > capacity_ && newSize > size_) {
    // Thrown before the size or the entries are touched.
    throw OutOfEnvironmentSpace();
  }
  size_ = newSize;
  if (found) {
    // Name and position stay the same, so the index needs no update.
    changing()[*found] = std::move(entry);
    return;
  }
  std::vector<std::string>& entries = changing();
  entries.push_back(std::move(entry));
  if (indexed_) {
    index_.emplace(std::move(upperName), entries.size() - 1);
  }
}

}  // namespace shell
