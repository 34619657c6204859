#pragma once
// The text of the absolute host paths the confinement walks: split, joined, compared. No call
// to the file system here; what a name is on disk is asked only through descriptors.
#include <deque>
#include <string>
#include <string_view>

namespace host::path_text {

// The components of `path`, empty ones (doubled or trailing slashes) left out.
std::deque<std::string> componentsOf(const std::string& path);
// `name` in the absolute directory `directory`.
std::string joined(const std::string& directory, const std::string& name);
// The directory holding `path`'s last component; "/" for "/" itself.
std::string parentOf(const std::string& path);
// What follows `root` in `path`, which lies in it, without the separator.
std::string relativeTo(const std::string& path, const std::string& root);
// Whether `path` is `root` or lies below it: /srv/bbs/PKT is in /srv/bbs, /srv/bbsX is not.
// Inline: every open asks it of each drive's root.
inline bool isWithin(std::string_view path, std::string_view root) {
  if (root == "/") {
    return true;
  }
  return path.size() >= root.size() && path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace host::path_text
