#include "rt/step_table.h"

namespace rt {

std::size_t StepTable::add(int operations, std::uint16_t line) {
  entries_.push_back({next_, line});
  // Each operation takes a few bytes of code; distinct places stay distinct.
  next_ = static_cast<std::uint16_t>(next_ + 3 * operations);
  return entries_.size() - 1;
}

std::size_t StepTable::stepOf(std::uint16_t offset) const {
  std::size_t best = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].start >= offset) {
      break;
    }
    if (entries_[i].start > entries_[best].start ||
        (entries_[i].start == entries_[best].start && entries_[i].line >= entries_[best].line)) {
      best = i;
    }
  }
  return best;
}

}  // namespace rt
