#pragma once
// What DOS sees of a Windows file from its attributes.
#include <windows.h>

#include <optional>
#include <string>

#include "host/dos/drive_dos.h"

namespace host {

// Every kind of sharing: a file open here never keeps another program from it.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline bool isDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
inline bool isReadOnly(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }

std::optional<DWORD> hostAttributes(const std::wstring& path);

HostEntry hostEntryOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written);

}  // namespace host
