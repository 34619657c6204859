#pragma once
// Where a session channel's content lives on this host, named by the number that
// BRIXSEL_SESSION_FD carries: on Linux a sealable memory file and its descriptor, on Windows
// an inheritable file mapping of fixed size and its handle. The protocol itself is the same on
// both (session_channel.h).
#include <optional>
#include <string>
#include <string_view>

#include "host/dos/dos.h"

namespace host::session_store {

// A new, empty store that a child can be given; the DOS error when none can be made. On Linux
// it is close-on-exec (the spawner passes it on explicitly); on Windows inheritable.
DosResult<int> create();
// The store's whole content becomes `content`; false when it cannot take it.
bool replace(int number, std::string_view content);
// The store's content; none when `number` names no store of this kind (a stray number naming
// a terminal or a real file is never read) or it cannot be read.
std::optional<std::string> read(int number);
// Whatever this process starts from now on does not inherit the store.
void keepFromChildren(int number);
void close(int number) noexcept;
// Removes the variable `name` from the process's environment; its value when it was set.
std::optional<std::string> takeVariable(const std::string& name);

}  // namespace host::session_store
