#pragma once
// The watch over the keyboard between the run's steps: the break key, the pause key and the
// printer-echo key are noticed the moment they are typed and recorded as requests, which the
// step check reads and clears. Every other key stays queued for whoever reads keys next.
#include <atomic>
#include <cstdint>

namespace host {

// The requests a key makes, each a bit of one word.
enum class KeyRequest : std::uint8_t { breakKey = 1, pause = 2, printerEcho = 4 };

// The requests in one byte, set bit by bit by the watcher (a signal handler, or the watch's
// thread and the console's handler at once) and read and cleared whole by the step check, so
// that neither side ever needs a lock and a step check tests them all in one load.
struct KeyRequestFlags {
  std::atomic<std::uint8_t> requests{0};
  // Written by the step check, read by the watcher: while it is set, the break key only ends
  // the pause and the pause key does nothing.
  std::atomic<std::uint8_t> pauseOn{0};

  static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

  void set(KeyRequest request) noexcept {
    requests.fetch_or(bitOf(request), std::memory_order_relaxed);
  }
  [[nodiscard]] bool any() const noexcept { return requests.load(std::memory_order_relaxed) != 0; }
  [[nodiscard]] bool has(KeyRequest request) const noexcept {
    return (requests.load(std::memory_order_relaxed) & bitOf(request)) != 0;
  }
  // Reads and clears all of them in one action; 0 when there were none.
  [[nodiscard]] std::uint8_t takeAll() noexcept {
    // Tested before it is exchanged: a locked exchange on every step would be wasted.
    return any() ? requests.exchange(0, std::memory_order_acquire) : std::uint8_t{0};
  }
  // Reads and clears one of them, leaving the others.
  [[nodiscard]] bool take(KeyRequest request) noexcept {
    return (requests.fetch_and(static_cast<std::uint8_t>(~bitOf(request)),
                               std::memory_order_acquire) &
            bitOf(request)) != 0;
  }
  [[nodiscard]] static constexpr std::uint8_t bitOf(KeyRequest request) noexcept {
    return static_cast<std::uint8_t>(request);
  }
};

class KeyWatch {
 public:
  KeyWatch() = default;
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;
  virtual ~KeyWatch() = default;

  [[nodiscard]] virtual KeyRequestFlags& flags() = 0;
  // Takes the keyboard over, keeping what it finds so that stop() can put it back. Without a
  // keyboard to watch it does nothing.
  virtual void start() = 0;
  virtual void stop() = 0;
  // Gives the keyboard to a command: as stop(), except that where the break key raises a
  // signal, the watch's own handler stays on it until start() or stop(). A command sets a
  // handler of its own over it and puts it back after; a break key typed in the moments
  // before or after is then the run's break request, never the end of the process.
  virtual void handOver() { stop(); }
  // Returns once a key has been typed (it is swallowed and recorded as a pause request) or
  // once a request may have arrived; the caller takes the requests and decides.
  virtual void waitForPauseKey() = 0;
};

}  // namespace host

namespace host {

// What each watched key means, the moment it is typed; async-signal-safe, for the handlers.
// The break key: a break request, but while the pause is on only the end of the pause.
void breakKeyTyped(KeyRequestFlags& flags) noexcept;
// The pause key: a pause request while the pause is off; nothing while it is on.
void pauseKeyTyped(KeyRequestFlags& flags) noexcept;
// The printer-echo key: a printer-echo request; while the pause is on it also ends the pause.
void printerEchoKeyTyped(KeyRequestFlags& flags) noexcept;
// Any other key while the pause is on ends the pause.
void pauseEndingKeyTyped(KeyRequestFlags& flags) noexcept;

}  // namespace host
