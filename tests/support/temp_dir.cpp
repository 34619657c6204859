/*
 * Makes a uniquely named directory below the system's temporary one, reads and writes files in it
 * by relative path, and deletes it all on destruction.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testing_support {

// A name nobody has taken: create_directory tells a fresh directory from one that was there.
TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("brixsel-test-" + std::to_string(random() % 1'000'000'000));
    std::error_code error;
    // False means the name was there already or could not be made; either way another name is
    // tried.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only directories left by fault tests must not keep their contents.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // The iterator enters a directory when it moves on, so one of mode 0 becomes 0700 before it is
    // opened.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::read(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string; exists() tells the two apart.
  std::ifstream in(path_ / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(const std::string& relative) const {
  return std::filesystem::exists(path_ / relative);
}

}  // namespace testing_support
