#pragma once
// The interpreter's environment: "NAME=value" entries in order, names compared and stored in
// upper case as SET makes them. Filled from the host's at start; external programs get it.
//
// Like DOS's, it has a size: the bytes of its entries, each with the zero that ends it in a
// DOS environment block. It holds 32 KiB (the most a DOS interpreter could be given), or, when
// the host's environment is already larger, that much and 4 KiB more: room for any real batch
// file, and an end to a variable that grows in a loop.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell {

// A SET that the environment has no room for; the environment is as before.
class OutOfEnvironmentSpace : public std::runtime_error {
 public:
  OutOfEnvironmentSpace() : std::runtime_error("Out of environment space") {}
};

class Environment {
 public:
  static constexpr std::size_t dosCapacity = 32 * 1024;
  static constexpr std::size_t roomBeyondHost = 4 * 1024;

  explicit Environment(std::vector<std::string> entries = {});
  // The entries of `kept`, which must outlive this environment and stay as they are (the
  // DOS's, kept for the process): read where they are until the first change copies them.
  // Every command the run hands to the interpreter starts a session from them.
  static Environment over(const std::vector<std::string>& kept);

  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  // An empty value removes the entry, as "SET NAME=" does. Raises OutOfEnvironmentSpace when
  // the entry does not fit.
  void set(std::string_view name, std::string_view value);
  [[nodiscard]] const std::vector<std::string>& entries() const {
    return kept_ != nullptr ? *kept_ : entries_;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

 private:
  // The index of the first entry with that name (upper case), if any.
  [[nodiscard]] std::optional<std::size_t> find(const std::string& upperName) const;
  void reindex() const;
  void erase(const std::string& upperName, std::size_t at);
  // The entries to change: the kept ones copied first.
  std::vector<std::string>& changing();
  void measure();

  std::vector<std::string> entries_;
  const std::vector<std::string>* kept_ = nullptr;  // read in place of entries_ while set
  // The first entry with that name, searched from the start.
  [[nodiscard]] std::optional<std::size_t> scan(std::string_view upperName) const;

  // Upper-case name to the first entry that has it: a lookup costs the same however many
  // variables there are. Made only once lookups are many (a batch file's loop): a command
  // runs with a session of its own and looks up a name or two, which a search of the
  // entries answers for less than the index costs to make.
  static constexpr std::size_t scansBeforeIndex = 8;
  mutable std::unordered_map<std::string, std::size_t> index_;
  mutable bool indexed_ = false;
  mutable std::size_t scans_ = 0;
  // The host gave names that differ only in case (its names have case, DOS's do not).
  mutable bool hostDuplicates_ = false;
  std::size_t size_ = 0;
  std::size_t capacity_ = dosCapacity;
};

}  // namespace shell
