#pragma once
// Waiting for another process to let go (another run's lock, a writer's packet): tried again
// often enough that the run follows within a blink and seldom enough to cost nothing, with the
// step check between tries so that the break key and signals still act, until the host's
// bounded time runs out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "rt/run_error.h"

namespace rt {

inline constexpr auto kRetryInterval = std::chrono::milliseconds(20);

// Calls `tryOnce` until it answers true; raises `timeoutError` once `wait` has passed first.
template <typename Try>
void retryFor(std::chrono::milliseconds wait, std::uint16_t timeoutError,
              const std::function<void()>& betweenTries, Try&& tryOnce) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!tryOnce()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      raiseError(timeoutError);
    }
    betweenTries();
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace rt
