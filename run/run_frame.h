#pragma once
// The spine of the run: an ordered table of steps. Every step begins with the step check and
// then performs its operation; the step in progress is known so that the error trap can run
// a failed step again from its beginning.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/error_trap.h"
#include "rt/step_table.h"

namespace run {

class RunFrame {
 public:
  // A step's body; it may name the step to go on with instead of the next one.
  using Body = std::function<std::optional<std::string_view>()>;

  RunFrame(rt::StepTable& table, rt::ErrorTrap& trap);

  // The check that begins every step.
  void setStepCheck(std::function<void()> check) { stepCheck_ = std::move(check); }

  // Appends a step. Names are unique; a step of several operations marks each further one
  // with nextOperation(), so that its failures have places of their own.
  std::size_t add(std::string name, std::function<void()> body, int operations = 1);
  std::size_t addBranch(std::string name, Body body, int operations = 1);
  void nextOperation() { ++operation_; }

  [[nodiscard]] std::size_t indexOf(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return steps_.size(); }

  // Runs from the first step until the run ends; RunEnded carries the exit code out.
  [[noreturn]] void run();

 private:
  struct Step {
    std::string name;
    Body body;
    // The step a jump named last time: the pause jumps 32000 times, so the name is looked
    // up once, not on every pass.
    std::string_view lastJump;
    std::size_t lastJumpIndex = 0;
  };

  std::size_t jumpTarget(Step& from, std::string_view name);

  [[nodiscard]] rt::Place placeOfFailure(std::size_t step) const;

  rt::StepTable& table_;
  rt::ErrorTrap& trap_;
  std::function<void()> stepCheck_ = [] {};
  std::vector<Step> steps_;
  std::unordered_map<std::string, std::size_t> byName_;
  int operation_ = 1;
};

}  // namespace run
