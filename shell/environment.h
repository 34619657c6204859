#pragma once
// The interpreter's environment: "NAME=value" entries in order, names compared and stored in
// upper case as SET makes them. Filled from the host's at start; external programs get it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Environment {
 public:
  explicit Environment(std::vector<std::string> entries = {});

  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  // An empty value removes the entry, as "SET NAME=" does.
  void set(std::string_view name, std::string_view value);
  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }

 private:
  [[nodiscard]] std::vector<std::string>::const_iterator find(std::string_view name) const;

  std::vector<std::string> entries_;
};

}  // namespace shell
