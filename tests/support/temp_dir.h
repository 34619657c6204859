#pragma once
// A fresh directory for one test, removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory, creating its parent directories.
  void write(const std::string& relative, const std::string& bytes) const;
  [[nodiscard]] std::string read(const std::string& relative) const;
  [[nodiscard]] bool exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
