#include "run/run_frame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace run {
namespace {

// Room for the run's steps, made once: the run has about ninety.
constexpr std::size_t kUsualSteps = 128;

using NamedStep = std::pair<std::string_view, std::size_t>;

// The order of the lookup table: by length first, which tells most names apart without
// reading them.
bool before(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return a.size() < b.size();
  }
  return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

}  // namespace

RunFrame::RunFrame(rt::StepTable& table, rt::ErrorTrap& trap) : table_(table), trap_(trap) {
  steps_.reserve(kUsualSteps);
  bodies_.reserve(kUsualSteps);
  names_.reserve(kUsualSteps);
}

RunFrame::~RunFrame() {
  for (auto body = bodies_.rbegin(); body != bodies_.rend(); ++body) {
    (*body)->~OwnedBody();
  }
}

std::string_view RunFrame::keepName(std::string_view name) {
  char* kept = static_cast<char*>(blocks_.allocate(name.size() + 1, 1));
  std::memcpy(kept, name.data(), name.size());
  return {kept, name.size()};
}

std::size_t RunFrame::addStep(std::string_view name, void* body, Jump (*perform)(void*),
                              int operations) {
  const std::string_view kept = keepName(name);
  const std::size_t index = table_.add(operations);
  names_.push_back(kept);
  steps_.push_back({perform, body});
  return index;
}

void RunFrame::sortNames() const {
  if (namesSorted_ == names_.size()) {
    return;
  }
  byName_.clear();
  byName_.reserve(names_.size());
  for (std::size_t index = 0; index < names_.size(); ++index) {
    byName_.emplace_back(names_[index], index);
  }
  std::sort(byName_.begin(), byName_.end(),
            [](const NamedStep& a, const NamedStep& b) { return before(a.first, b.first); });
  const auto twice = std::adjacent_find(byName_.begin(), byName_.end(),
                                        [](auto& a, auto& b) { return a.first == b.first; });
  if (twice != byName_.end()) {
    throw std::logic_error("two steps named " + std::string(twice->first));
  }
  namesSorted_ = names_.size();
}

RunFrame::Label RunFrame::label(std::string_view name) {
  labelNames_.push_back(keepName(name));
  return Label(static_cast<std::uint32_t>(labelNames_.size() - 1));
}

void RunFrame::setUnit(std::string_view first, std::string_view last,
                       std::function<void(bool)> hold) {
  unitFirst_ = indexOf(first);
  unitLast_ = indexOf(last);
  holdUnit_ = std::move(hold);
}

std::size_t RunFrame::indexOf(std::string_view name) const {
  sortNames();
  const auto found = std::lower_bound(
      byName_.begin(), byName_.end(), name,
      [](const NamedStep& entry, std::string_view wanted) { return before(entry.first, wanted); });
  if (found == byName_.end() || found->first != name) {
    throw std::logic_error("no step named " + std::string(name));
  }
  return found->second;
}

rt::Place RunFrame::placeOfFailure(std::size_t step) const {
  // Just after the failing operation: for the step's last one that is the next step's start.
  const auto offset = static_cast<std::uint16_t>(table_.startOf(step) + 3 * operation_);
  return {rt::StepTable::codeBlock, offset};
}

void RunFrame::resolveLabels() {
  sortNames();  // even without labels: two steps of one name are a fault before the first step
  jumpSteps_.assign(1, 0);  // target 0 is the next step, never looked up
  for (const auto& name : labelNames_) {
    jumpSteps_.push_back(indexOf(name));
  }
}

void RunFrame::run() {
  resolveLabels();
  std::size_t step = 0;
  for (;;) {
    operation_ = 1;
    try {
      stepCheck();
      if (step == unitFirst_) [[unlikely]] {
        holdUnit_(true);
      }
      const Step& current = steps_.at(step);
      const Jump jump = current.perform(current.body);
      if (step == unitLast_) [[unlikely]] {
        holdUnit_(false);
      }
      step = jump.target_ == 0 ? step + 1 : jumpSteps_[jump.target_];
    } catch (const rt::RunError& failure) {
      step = trap_.deliver(failure, placeOfFailure(step));
    } catch (const rt::RetryStep& retry) {
      step = retry.step;
    }
  }
}

}  // namespace run
