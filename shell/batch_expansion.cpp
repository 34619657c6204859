#include "shell/batch_expansion.h"

namespace shell {

std::string expandBatchLine(std::string_view line, const std::vector<std::string>& parameters,
                            const Environment& environment) {
  std::string result;
  result.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != '%') {
      result += c;
      ++i;
      continue;
    }
    if (i + 1 == line.size()) {
      break;  // a lone "%" at the end is dropped
    }
    const char next = line[i + 1];
    if (next == '%') {
      result += '%';  // not looked at again: "%%1" is "%1" as text
      i += 2;
      continue;
    }
    if (next >= '0' && next <= '9') {
      const auto index = static_cast<std::size_t>(next - '0');
      if (index < parameters.size()) {
        result += parameters[index];
      }
      i += 2;
      continue;
    }
    const std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // a "%" that opens no name is dropped; the text after it stays
      continue;
    }
    const std::string_view name = line.substr(i + 1, close - i - 1);
    if (const auto value = environment.get(name)) {
      result += *value;
    }
    i = close + 1;
  }
  return result;
}

}  // namespace shell
