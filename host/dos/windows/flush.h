#pragma once
// Flushes to the disk, on Windows. A file's flush writes its data and its metadata; a
// directory's flush writes its entries and, on NTFS, the file system's journal up to that
// moment, so that a rename done before it is committed (MOVEFILE_WRITE_THROUGH promises that
// only for a move done as a copy). Flushes the file system cannot do on its own are no error.
#include <windows.h>

#include <string>

namespace host {

// ERROR_SUCCESS, or the error that kept the file open as `handle` from being flushed.
DWORD flushFile(HANDLE handle);
// Flushes the directory holding `path`; ERROR_SUCCESS also where a directory cannot be opened
// or flushed on its own (its files' flushes then cover it).
DWORD flushDirectoryOf(const std::wstring& path);

}  // namespace host
