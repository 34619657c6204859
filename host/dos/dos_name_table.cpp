/*
 * A hash table with linear probing, whose slots point into one buffer of names. Lookups, erasing
 * and placing all find their slot through probe(). insert() calls grow() before used and erased
 * slots together pass half the table, so a probe always meets an empty slot and ends.
 */
#include "host/dos/dos_name_table.h"

#include "host/dos/dos_names.h"

namespace host {
namespace {

using dos_names::toUpper;

}  // namespace

std::uint32_t dosNameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) {
    // Folding case here keeps the hash in step with sameDosName: equal names must start at the
    // same slot.
    hash ^= static_cast<unsigned char>(toUpper(c));
    hash *= 16777619u;
  }
  return hash;
}

bool sameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpper(a[i]) != toUpper(b[i])) {
      return false;
    }
  }
  return true;
}

// Needs a table that is not empty, its size a power of two, so that the mask wraps the index.
std::size_t DosNameTable::probe(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  std::optional<std::size_t> firstErased;
  for (;;) {
    const Slot& slot = slots_[at];
    if (slot.state == State::empty) {
      return firstErased.value_or(at);
    }
    // The name may lie further on, so the search continues; the first erased slot is only
    // remembered for reuse.
    if (slot.state == State::erased) {
      if (!firstErased) {
        firstErased = at;
      }
    } else if (slot.hash == hash && sameDosName(nameOf(slot), name)) {
      return at;
    }
    at = (at + 1) & mask;
  }
}

std::size_t DosNameTable::place(std::string_view hostName, std::uint32_t hash) {
  const std::size_t at = probe(hostName, hash);
  Slot& slot = slots_[at];
  if (slot.state == State::erased) {
    --erased_;
  }
  slot.hash = hash;
  slot.offset = static_cast<std::uint32_t>(names_.size());
  slot.length = static_cast<std::uint8_t>(hostName.size());
  slot.state = State::used;
  slot.ambiguous = false;
  names_.append(hostName);
  ++used_;
  return at;
}

void DosNameTable::grow() {
  // With 32 slots, 16 names fit and the 17th doubles the table. Erased slots are dropped, and the
  // offsets stay good because names_ is untouched.
  std::vector<Slot> old = std::move(slots_);
  // Small at first: most directories hold a few names, and a large one doubles its way up.
  slots_.assign(old.empty() ? 32 : old.size() * 2, Slot{});
  erased_ = 0;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.state != State::used) {
      continue;
    }
    std::size_t at = slot.hash & mask;
    while (slots_[at].state != State::empty) {
      at = (at + 1) & mask;
    }
    slots_[at] = slot;
  }
}

void DosNameTable::erase(std::string_view hostName) {
  if (slots_.empty()) {
    return;
  }
  const std::size_t at = probe(hostName, dosNameHash(hostName));
  Slot& slot = slots_[at];
  if (slot.state == State::used && nameOf(slot) == hostName) {
    // Marking it empty would cut off names that were placed past this slot.
    slot.state = State::erased;
    --used_;
    ++erased_;
  }
}

void DosNameTable::clear() {
  names_.clear();
  slots_.clear();
  used_ = 0;
  erased_ = 0;
}

std::optional<std::string_view> DosNameTable::find(std::string_view dosName) const {
  if (slots_.empty()) {
    return std::nullopt;
  }
  // For an absent name probe() returns a free slot, hence the state check.
  const Slot& slot = slots_[probe(dosName, dosNameHash(dosName))];
  if (slot.state != State::used) {
    return std::nullopt;
  }
  return nameOf(slot);
}

bool DosNameTable::isAmbiguous(std::string_view dosName) const {
  if (slots_.empty()) {
    return false;
  }
  const Slot& slot = slots_[probe(dosName, dosNameHash(dosName))];
  return slot.state == State::used && slot.ambiguous;
}

}  // namespace host
