#pragma once
// Where a failure happened, and which step holds that place.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

// A place in the run's code: the code block and the place just after an operation.
struct Place {
  std::uint16_t block = 0;
  std::uint16_t offset = 0;

  friend bool operator==(const Place&, const Place&) = default;
};

class StepTable {
 public:
  struct Entry {
    std::uint16_t start;  // place of the step's first operation
    std::uint16_t line;   // line number; the run's steps carry none, so 0
  };

  // Appends a step of `operations` operations and returns its index.
  std::size_t add(int operations, std::uint16_t line = 0);
  [[nodiscard]] std::uint16_t startOf(std::size_t step) const { return entries_[step].start; }
  [[nodiscard]] std::uint16_t lineOf(std::size_t step) const { return entries_[step].line; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  // The step with the greatest start strictly below the place, so that a failure in a step's
  // last operation, whose place is the next step's start, still belongs to the step that failed.
  [[nodiscard]] std::size_t stepOf(std::uint16_t offset) const;

  static constexpr std::uint16_t codeBlock = 0x1A4F;

 private:
  static constexpr std::uint16_t firstStart = 0x0010;
  std::vector<Entry> entries_;
  std::uint16_t next_ = firstStart;
};

}  // namespace rt
