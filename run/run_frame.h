#pragma once
// The spine of the run: an ordered table of steps. Every step begins with the step check and
// then performs its operation; the step in progress is known so that the error trap can run
// a failed step again from its beginning.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/error_trap.h"
#include "rt/step_check.h"
#include "rt/step_table.h"

namespace run {

class RunFrame {
 public:
  // A step a branch may go on with, named while the steps are still being added; every label
  // is looked up once, when the run starts, so a jump costs no lookup.
  class Label {
   private:
    friend class RunFrame;
    explicit Label(std::size_t slot) : slot_(slot) {}
    std::size_t slot_;
  };

  // A step's body; it may give the step to go on with instead of the next one.
  using Body = std::function<std::optional<Label>()>;

  RunFrame(rt::StepTable& table, rt::ErrorTrap& trap);

  // The check that begins every step: the run's own, called straight (it runs 96,000 times
  // in the pause), or any other.
  void setStepCheck(rt::StepCheck& check) { check_ = &check; }
  void setStepCheck(std::function<void()> check) { stepCheck_ = std::move(check); }

  // Steps `first` to `last` are one unit: `hold(true)` runs after the step check of `first`,
  // `hold(false)` once `last` has completed. What happens in between, the trap handler's
  // steps included, is held by the caller's hook.
  void setUnit(std::string_view first, std::string_view last, std::function<void(bool)> hold);

  // Appends a step. Names are unique; a step of several operations marks each further one
  // with nextOperation(), so that its failures have places of their own.
  std::size_t add(std::string name, std::function<void()> body, int operations = 1);
  std::size_t addBranch(std::string name, Body body, int operations = 1);
  void nextOperation() { ++operation_; }
  // The step of that name, which may be added later.
  [[nodiscard]] Label label(std::string_view name);

  [[nodiscard]] std::size_t indexOf(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return steps_.size(); }

  // Runs from the first step until the run ends; RunEnded carries the exit code out. A label
  // that names no step is a fault of the run's code: std::logic_error before the first step.
  [[noreturn]] void run();

 private:
  // A step runs one of its two bodies: most steps only go on with the next one, and calling
  // them straight keeps the 32000 passes of the pause from paying for a wrapper each.
  struct Step {
    std::string name;
    std::function<void()> plain;
    Body branch;
  };

  void resolveLabels();

  [[nodiscard]] rt::Place placeOfFailure(std::size_t step) const;

  rt::StepTable& table_;
  rt::ErrorTrap& trap_;
  rt::StepCheck* check_ = nullptr;
  std::function<void()> stepCheck_ = [] {};
  std::function<void(bool)> holdUnit_ = [](bool) {};
  std::size_t unitFirst_ = SIZE_MAX;
  std::size_t unitLast_ = SIZE_MAX;
  std::vector<Step> steps_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<std::string> labelNames_;
  std::vector<std::size_t> labelSteps_;  // by label, once the run has started
  int operation_ = 1;
};

}  // namespace run
