// A fresh folder in the system's temporary directory for one test, removed
// with everything in it when the object goes out of scope, so also when the
// test fails or returns early. Permissions a test took away are given back
// first, so that nothing is left behind.
//
//   ScratchDir dir("recio_connect_");
//   std::ofstream(dir.path() / "pairs.dat") << "1 2\n";
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zel::test {

class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix) {
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create a folder like " + name);
    path_ = name;
  }
  ~ScratchDir() {
    Unlock(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path with a name appended, as text.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  // Makes every folder below `dir` readable, writable and searchable again.
  static void Unlock(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(dir, error)) || !fs::is_directory(dir, error)) return;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) Unlock(it->path());
  }

  std::filesystem::path path_;
};

}  // namespace zel::test
