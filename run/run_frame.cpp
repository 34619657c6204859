#include "run/run_frame.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace run {
namespace {

// Room for the run's steps, made once: the run has about ninety.
constexpr std::size_t kUsualSteps = 128;

constexpr std::uint32_t kNoStep = UINT32_MAX;

// The length and the last eight characters, where the names of a group of steps differ
// ("counter: read", "counter: open"): a few instructions, not a loop over the name.
std::uint32_t nameHash(std::string_view name) {
  std::uint64_t tail = 0;
  const std::size_t taken = std::min<std::size_t>(name.size(), sizeof tail);
  if (taken > 0) {
    std::memcpy(&tail, name.data() + name.size() - taken, taken);
  }
  const std::uint64_t mixed = (tail ^ name.size()) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::uint32_t>(mixed >> 32);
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

void RunFrame::indexNames() const {
  if (namesIndexed_ == names_.size()) {
    return;
  }
  std::size_t slots = 64;
  while (slots < 2 * names_.size()) {
    slots *= 2;
  }
  nameSlots_.assign(slots, kNoStep);
  for (std::size_t index = 0; index < names_.size(); ++index) {
    const std::size_t at = slotOf(names_[index]);
    if (nameSlots_[at] != kNoStep) {
      throw std::logic_error("two steps named " + std::string(names_[index]));
    }
    nameSlots_[at] = static_cast<std::uint32_t>(index);
  }
  namesIndexed_ = names_.size();
}

std::size_t RunFrame::slotOf(std::string_view name) const {
  const std::size_t mask = nameSlots_.size() - 1;
  std::size_t at = nameHash(name) & mask;
  while (nameSlots_[at] != kNoStep && names_[nameSlots_[at]] != name) {
    at = (at + 1) & mask;
  }
  return at;
}

std::size_t RunFrame::addEnd(std::string_view name) {
  return addBranch(name, [this] {
    endCode_ = trap_.finishRun();
    Jump end;
    end.target_ = Jump::kEnd;
    return end;
  });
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
  indexNames();
  const std::uint32_t found = nameSlots_[slotOf(name)];
  if (found == kNoStep) {
    throw std::logic_error("no step named " + std::string(name));
  }
  return found;
}

// For a step that starts at 100, a failure in its first operation gives 103 and in its second 106.
rt::Place RunFrame::placeOfFailure(std::size_t step) const {
  // Just after the failing operation: for the step's last one that is the next step's start.
  const auto offset = static_cast<std::uint16_t>(table_.startOf(step) + 3 * operation_);
  return {rt::StepTable::codeBlock, offset};
}

void RunFrame::resolveLabels() {
  indexNames();  // even without labels: two steps of one name are a fault before the first step
  jumpSteps_.assign(1, 0);  // target 0 is the next step, never looked up
  for (const auto& name : labelNames_) {
    jumpSteps_.push_back(indexOf(name));
  }
}

rt::ExitCode RunFrame::run() {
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
      if (jump.target_ == Jump::kEnd) [[unlikely]] {
        return endCode_;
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
