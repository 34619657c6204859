#pragma once
// The argument and environment vectors that exec and posix_spawn take, over strings that
// outlive the call.
#include <string>
#include <vector>

namespace host {

// The strings' own bytes, then the null pointer that ends the vector.
inline std::vector<char*> execVector(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (std::string& text : strings) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace host
