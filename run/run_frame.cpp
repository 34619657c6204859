#include "run/run_frame.h"

#include <stdexcept>
#include <utility>

namespace run {

RunFrame::RunFrame(rt::StepTable& table, rt::ErrorTrap& trap) : table_(table), trap_(trap) {}

std::size_t RunFrame::addStep(std::string name, void* body, Jump (*perform)(void*),
                              int operations) {
  const std::size_t index = table_.add(operations);
  if (!byName_.try_emplace(std::move(name), index).second) {
    throw std::logic_error("two steps named " + name);
  }
  steps_.push_back({perform, body});
  return index;
}

std::size_t RunFrame::addEnd(std::string name) {
  return addBranch(std::move(name), [this] {
    endCode_ = trap_.finishRun();
    Jump end;
    end.target_ = Jump::kEnd;
    return end;
  });
}

RunFrame::Label RunFrame::label(std::string_view name) {
  labelNames_.emplace_back(name);
  return Label(static_cast<std::uint32_t>(labelNames_.size() - 1));
}

void RunFrame::setUnit(std::string_view first, std::string_view last,
                       std::function<void(bool)> hold) {
  unitFirst_ = indexOf(first);
  unitLast_ = indexOf(last);
  holdUnit_ = std::move(hold);
}

std::size_t RunFrame::indexOf(std::string_view name) const {
  const auto found = byName_.find(std::string(name));
  if (found == byName_.end()) {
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
