#pragma once
// A file held against writers with a read lease (fcntl F_SETLEASE): the kernel grants it only
// while no process has the file open for writing, and while it lasts an open for writing by
// any other process waits in the kernel until it is given back (or for the system's
// lease-break time at most), so the file is not being written when it is taken, nor while it
// is held. Where no lease can be had (NFS, another user's file without CAP_LEASE, leases
// switched off) the file goes unguarded.
#include <functional>
#include <string>

namespace host {

enum class WriterHoldOutcome {
  held,        // no writer had it open; writers wait until release()
  writerOpen,  // another process has it open for writing
  unguarded,   // the host allows no lease on it
};

class WriterHold {
 public:
  WriterHold() = default;
  WriterHold(const WriterHold&) = delete;
  WriterHold& operator=(const WriterHold&) = delete;
  ~WriterHold() { release(); }

  // Gives back a hold already taken first: one file at a time. A file that cannot be opened
  // for reading goes unguarded: whoever opens it next reports why.
  // `open` opens the file with the flags given (a descriptor, or -1 with errno set), as the
  // host resolves its names.
  using Opener = std::function<int(int)>;
  WriterHoldOutcome take(const Opener& open);
  void release();
  // Whether a writer has asked for the file while it was held (and waits for release()).
  [[nodiscard]] static bool writerWaited();

 private:
  int fd_ = -1;
};

}  // namespace host
