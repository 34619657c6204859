#include "shell/commands/directory_options.h"

#include "host/dos/dos_names.h"
#include "shell/command_line.h"

namespace shell {
namespace {

std::uint8_t attributeBit(char letter) {
  switch (letter) {
    case 'D':
      return host::attribute::directory;
    case 'R':
      return host::attribute::readOnly;
    case 'H':
      return host::attribute::hidden;
    case 'S':
      return host::attribute::system;
    case 'A':
      return host::attribute::archive;
    default:
      return 0;
  }
}

// "/A" alone shows everything; "/A:D-H" asks for directories that are not hidden.
std::optional<AttributeFilter> parseAttributes(std::string_view letters) {
  AttributeFilter filter{0, 0};
  if (letters.starts_with(':')) {
    letters.remove_prefix(1);
  }
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const bool negated = letters[at] == '-';
    if (negated && ++at == letters.size()) {
      return std::nullopt;
    }
    const std::uint8_t bit = attributeBit(letters[at]);
    if (bit == 0) {
      return std::nullopt;
    }
    (negated ? filter.excluded : filter.required) |= bit;
  }
  return filter;
}

// "/O" alone lists directories first, then by name.
std::optional<std::vector<SortKey>> parseOrder(std::string_view letters) {
  if (letters.starts_with(':')) {
    letters.remove_prefix(1);
  }
  if (letters.empty()) {
    return std::vector<SortKey>{{'G', false}, {'N', false}};
  }
  std::vector<SortKey> order;
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const bool reversed = letters[at] == '-';
    if (reversed && ++at == letters.size()) {
      return std::nullopt;
    }
    const char field = letters[at];
    if (std::string_view("NESDG").find(field) == std::string_view::npos) {
      return std::nullopt;
    }
    order.push_back({field, reversed});
  }
  return order;
}

// Applies one switch; false for a switch DIR does not know.
bool applySwitch(Options& options, std::string_view word) {
  const std::string upper = host::dos_names::toUpper(word.substr(1));
  const std::string_view name = upper;
  if (name == "W") {
    options.wide = true;
  } else if (name == "B") {
    options.bare = true;
  } else if (name == "P") {
    options.paged = true;
  } else if (name == "S") {
    options.subdirectories = true;
  } else if (name == "L") {
    options.lowerCase = true;
  } else if (name.starts_with('A')) {
    const auto filter = parseAttributes(name.substr(1));
    if (!filter) {
      return false;
    }
    options.filter = *filter;
  } else if (name.starts_with('O')) {
    auto order = parseOrder(name.substr(1));
    if (!order) {
      return false;
    }
    options.order = std::move(*order);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Switches may stand anywhere and run together ("dir/w/b", "dir *.txt/o").
std::optional<Options> parseOptions(std::string_view arguments) {
  Options options;
  for (const std::string& word : words(arguments)) {
    std::string_view rest = word;
    const std::size_t slash = rest.find('/');
    if (slash != 0 && !rest.empty()) {
      options.paths.emplace_back(rest.substr(0, slash));
    }
    if (slash == std::string_view::npos) {
      continue;
    }
    rest.remove_prefix(slash);
    while (!rest.empty()) {
      const std::size_t next = rest.find('/', 1);
      if (!applySwitch(options, rest.substr(0, next))) {
        return std::nullopt;
      }
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    }
  }
  return options;
}

}  // namespace shell
