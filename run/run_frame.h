#pragma once
// The spine of the run: an ordered table of steps. Every step begins with the step check and
// then performs its operation; the step in progress is known so that the error trap can run
// a failed step again from its beginning.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
    explicit Label(std::uint32_t slot) : slot_(slot) {}
    std::uint32_t slot_;
  };

  // What a branch goes on with: the next step (the default) or a label's step. A plain word,
  // returned in a register.
  class Jump {
   public:
    constexpr Jump() = default;
    Jump(Label label) : target_(label.slot_ + 1) {}

   private:
    friend class RunFrame;
    static constexpr std::uint32_t kEnd = UINT32_MAX;  // the run is over
    std::uint32_t target_ = 0;  // 0 for the next step, else the label's slot + 1
  };

  RunFrame(rt::StepTable& table, rt::ErrorTrap& trap);
  RunFrame(const RunFrame&) = delete;
  RunFrame& operator=(const RunFrame&) = delete;
  ~RunFrame();

  // The check that begins every step: the run's own, called straight (the pause runs it
  // once for each of its 32000 passes), or any other.
  void setStepCheck(rt::StepCheck& check) { check_ = &check; }
  void setStepCheck(std::function<void()> check) { stepCheck_ = std::move(check); }
  // The same check, for a step whose passes each begin with it as a step would (the pause):
  // a pass then costs a check, not a whole step.
  void stepCheck() {
    if (check_ != nullptr) {
      check_->stepCheck();
    } else {
      stepCheck_();
    }
  }
  // Runs `pass` until it returns false, with this check before every pass after the first.
  template <typename Pass>
  void repeatChecked(Pass pass) {
    if (check_ != nullptr) {
      check_->repeatChecked(pass);
      return;
    }
    while (pass()) {
      stepCheck_();
    }
  }

  // Steps `first` to `last` are one unit: `hold(true)` runs after the step check of `first`,
  // `hold(false)` once `last` has completed. What happens in between, the trap handler's
  // steps included, is held by the caller's hook.
  void setUnit(std::string_view first, std::string_view last, std::function<void(bool)> hold);

  // Appends a step. Names are unique (two of one name are a std::logic_error at the first
  // lookup or run); a step of several operations marks each further one with nextOperation(),
  // so that its failures have places of their own.
  template <typename Body>
  std::size_t add(std::string_view name, Body body, int operations = 1) {
    static_assert(std::is_void_v<std::invoke_result_t<Body&>>, "a step that jumps is a branch");
    return addStep(
        name, own(std::move(body)),
        [](void* owned) -> Jump {
          (*static_cast<Body*>(owned))();
          return {};
        },
        operations);
  }
  // A step whose body returns the Jump to go on with.
  template <typename Body>
  std::size_t addBranch(std::string_view name, Body body, int operations = 1) {
    return addStep(
        name, own(std::move(body)),
        [](void* owned) -> Jump { return (*static_cast<Body*>(owned))(); }, operations);
  }
  // A step that ends the run the normal way (ErrorTrap::finishRun): the end's closing actions
  // run inside it, a step as any other, and run() returns the exit code.
  std::size_t addEnd(std::string_view name);
  void nextOperation() { ++operation_; }
  // The step of that name, which may be added later.
  [[nodiscard]] Label label(std::string_view name);

  [[nodiscard]] std::size_t indexOf(std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return steps_.size(); }

  // Runs from the first step until a step added by addEnd returns the exit code; every other
  // end (break key, fatal report, a step that calls ErrorTrap::endRun) throws RunEnded with
  // it. A label that names no step is a fault of the run's code: std::logic_error before the
  // first step.
  rt::ExitCode run();

 private:
  // A step is a plain function and its body, called straight: one indirect call, not a
  // wrapper's.
  struct Step {
    Jump (*perform)(void* body);
    void* body;
  };

  // Keeps a step's body for the frame's life; the body is what perform() is given. The bodies
  // and the names live in blocks of the frame's own, a few allocations for the whole run
  // rather than a few for each step.
  struct OwnedBody {
    virtual ~OwnedBody() = default;
  };
  template <typename Body>
  struct OwnedBodyOf final : OwnedBody {
    explicit OwnedBodyOf(Body given) : body(std::move(given)) {}
    Body body;
  };
  template <typename Body>
  void* own(Body body) {
    if (bodies_.size() == bodies_.capacity()) {
      bodies_.reserve(2 * bodies_.size() + 1);  // so that a body made is a body destroyed
    }
    void* memory = blocks_.allocate(sizeof(OwnedBodyOf<Body>), alignof(OwnedBodyOf<Body>));
    auto* owned = new (memory) OwnedBodyOf<Body>(std::move(body));
    bodies_.push_back(owned);
    return &owned->body;
  }
  std::size_t addStep(std::string_view name, void* body, Jump (*perform)(void*), int operations);
  // A copy of `name` in the frame's blocks.
  std::string_view keepName(std::string_view name);
  // The table of names for lookups; raises std::logic_error for a name given twice.
  void indexNames() const;
  // The slot of `name` in that table, or the empty one where it would go.
  [[nodiscard]] std::size_t slotOf(std::string_view name) const;

  void resolveLabels();

  [[nodiscard]] rt::Place placeOfFailure(std::size_t step) const;

  rt::StepTable& table_;
  rt::ErrorTrap& trap_;
  rt::StepCheck* check_ = nullptr;
  std::function<void()> stepCheck_ = [] {};
  std::function<void(bool)> holdUnit_ = [](bool) {};
  std::size_t unitFirst_ = SIZE_MAX;
  std::size_t unitLast_ = SIZE_MAX;
  std::pmr::monotonic_buffer_resource blocks_{8192};
  std::vector<Step> steps_;
  std::vector<OwnedBody*> bodies_;
  std::vector<std::string_view> names_;           // by step
  mutable std::vector<std::uint32_t> nameSlots_;  // open addressing: step index or none
  mutable std::size_t namesIndexed_ = 0;          // how many steps nameSlots_ holds
  std::vector<std::string_view> labelNames_;
  std::vector<std::size_t> jumpSteps_;  // by Jump target, once the run has started
  int operation_ = 1;
  rt::ExitCode endCode_ = rt::ExitCode::normal;
};

}  // namespace run
