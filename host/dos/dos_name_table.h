#pragma once
// The host names of one directory, found by their DOS name (the name with a to z in upper
// case). Built for directories of 100,000 entries and more: the names lie in one buffer and
// an open-addressing table points into it, so reading a directory costs no allocation per
// entry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class DosNameTable {
 public:
  // Adds a host name. When another spelling of the same DOS name is there already, the one
  // `preferred` picks stays visible and the DOS name is marked ambiguous.
  template <typename Preferred>
  void insert(std::string_view hostName, const Preferred& preferred);
  // Removes the spelling `hostName` if it is the visible one.
  void erase(std::string_view hostName);
  void clear();

  // The visible spelling of `dosName`, valid until the table next changes.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view dosName) const;
  // Whether more than one host entry has `dosName`.
  [[nodiscard]] bool isAmbiguous(std::string_view dosName) const;
  [[nodiscard]] std::size_t size() const { return used_; }

  template <typename Visit>
  void forEach(const Visit& visit) const {
    for (const Slot& slot : slots_) {
      if (slot.state == State::used) {
        visit(nameOf(slot));
      }
    }
  }

 private:
  enum class State : std::uint8_t { empty, used, erased };
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t offset = 0;
    std::uint8_t length = 0;
    State state = State::empty;
    bool ambiguous = false;
  };

  [[nodiscard]] std::string_view nameOf(const Slot& slot) const {
    return std::string_view(names_).substr(slot.offset, slot.length);
  }
  // The slot holding `name` (compared as DOS names), or the free slot where it would go.
  [[nodiscard]] std::size_t probe(std::string_view name, std::uint32_t hash) const;
  void grow();
  std::size_t place(std::string_view hostName, std::uint32_t hash);

  std::string names_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t erased_ = 0;
};

// Hash and comparison of DOS names, blind to the case of a to z.
std::uint32_t dosNameHash(std::string_view name);
bool sameDosName(std::string_view a, std::string_view b);

template <typename Preferred>
void DosNameTable::insert(std::string_view hostName, const Preferred& preferred) {
  if ((used_ + erased_ + 1) * 2 > slots_.size()) {
    grow();
  }
  const std::uint32_t hash = dosNameHash(hostName);
  const std::size_t at = probe(hostName, hash);
  Slot& slot = slots_[at];
  if (slot.state != State::used) {
    place(hostName, hash);
    return;
  }
  if (nameOf(slot) == hostName) {
    return;
  }
  slot.ambiguous = true;
  if (preferred(hostName, nameOf(slot))) {
    slot.offset = static_cast<std::uint32_t>(names_.size());
    names_.append(hostName);
  }
}

}  // namespace host
