// Test helpers for every test: a temporary folder that disappears with its contents (below
// TMPDIR when that is set, else /tmp), and environment variables and a current folder that are
// put back when the test ends. Tests write nowhere else.
//
//   TestFolder root;
//   root.Write("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
//   ScopedEnv home("HOME", root.Path("home").c_str());
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-XXXXXX").string();
    // Without a folder of its own every path would land below "/".
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestFolder(const TestFolder&) = delete;  // one owner removes the folder
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder itself ("") or a path below it, without a trailing '/'.
  std::string Path(const std::string& below = "") const {
    return below.empty() ? root_ : root_ + "/" + below;
  }
  // Path below it with a trailing '/', as the configuration code writes folders.
  std::string Dir(const std::string& below = "") const { return Path(below) + "/"; }

  // Writes a file below the folder, creating its parent folders.
  void Write(const std::string& below, const std::string& content) const {
    std::filesystem::path file(Path(below));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string Read(const std::string& below) const {
    std::ifstream file(Path(below), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool Exists(const std::string& below) const { return std::filesystem::exists(Path(below)); }
  bool IsDir(const std::string& below) const {
    return std::filesystem::is_directory(Path(below));
  }
  void MakeDir(const std::string& below) const { std::filesystem::create_directories(Path(below)); }

 private:
  std::string root_;
};

// Sets (or, with nullptr, unsets) a variable and restores its old state when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;  // restoring twice would undo a later change
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const char* value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Makes folder the current folder and goes back when it goes.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// A user of its own inside a TestFolder: HOME is root/home, XDG_CONFIG_HOME root/home/.config,
// and its user-dirs file names "$HOME/Docs" as the documents folder (not created). The other XDG
// variables are unset.
class TestUser {
 public:
  explicit TestUser(const TestFolder& root)
      : root_(root),
        home_("HOME", root.Path("home").c_str()),
        configHome_("XDG_CONFIG_HOME", root.Path("home/.config").c_str()),
        dataHome_("XDG_DATA_HOME", nullptr),
        configDirs_("XDG_CONFIG_DIRS", nullptr) {
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  }

  std::string Home() const { return root_.Path("home"); }
  std::string ConfigHome() const { return root_.Path("home/.config"); }
  std::string Documents() const { return root_.Path("home/Docs"); }

  void WriteUserDirs(const std::string& content) const {
    root_.Write("home/.config/user-dirs.dirs", content);
  }

 private:
  const TestFolder& root_;
  ScopedEnv home_;
  ScopedEnv configHome_;
  ScopedEnv dataHome_;
  ScopedEnv configDirs_;
};
