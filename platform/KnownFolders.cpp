#include "platform/KnownFolders.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/BoundedText.h"
#include "platform/Environment.h"

namespace platform {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Home() { return WithoutTrailingSlashes(EnvironmentText("HOME")); }

// XDG base variables must hold absolute paths; a relative one counts as unset.
std::string AbsoluteVariable(const char* name) {
  std::string value = EnvironmentText(name);
  return value.starts_with('/') ? WithoutTrailingSlashes(value) : std::string();
}

// The folder below HOME that stands when the XDG variable is not usable; empty without HOME.
std::string VariableOrHome(const char* name, std::string_view belowHome) {
  std::string value = AbsoluteVariable(name);
  if (!value.empty()) return value;
  std::string home = Home();
  return home.empty() ? home : home + "/" + std::string(belowHome);
}

std::string ConfigHome() { return VariableOrHome("XDG_CONFIG_HOME", ".config"); }

// The value of one line of user-dirs.dirs such as XDG_DOCUMENTS_DIR="$HOME/Documents", or the
// empty text when the line does not set key. Values are "$HOME/..." or absolute, in double quotes,
// with backslash escapes.
std::string UserDirFromLine(std::string_view line, std::string_view key) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  if (!line.starts_with(key)) return "";
  line.remove_prefix(key.size());
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('=')) return "";
  line.remove_prefix(1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('"')) return "";
  line.remove_prefix(1);

  std::string value;
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    std::string home = Home();
    if (home.empty()) return "";
    value = home;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return "";
  }
  for (std::size_t i = 0; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return WithoutTrailingSlashes(value);
}

// A folder named in the user's user-dirs.dirs; the last line that sets it wins.
std::string UserDir(std::string_view key) {
  std::string configHome = ConfigHome();
  if (configHome.empty()) return "";
  std::ifstream file(configHome + "/user-dirs.dirs");
  std::string found;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with('#')) continue;
    std::string value = UserDirFromLine(line, key);
    if (!value.empty()) found = value;
  }
  return found;
}

std::string UserDirOrHome(std::string_view key, std::string_view belowHome) {
  std::string value = UserDir(key);
  if (!value.empty()) return value;
  std::string home = Home();
  return home.empty() ? home : home + "/" + std::string(belowHome);
}

std::string CommonConfig() {
  std::string dirs = EnvironmentText("XDG_CONFIG_DIRS");
  std::string_view rest(dirs);
  while (!rest.empty()) {
    std::size_t colon = std::min(rest.find(':'), rest.size());
    std::string_view entry = rest.substr(0, colon);
    if (entry.starts_with('/')) return WithoutTrailingSlashes(std::string(entry));
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return "/etc/xdg";
}

std::string FolderPath(int id) {
  switch (id) {
    case csidl::kPersonal: return UserDirOrHome("XDG_DOCUMENTS_DIR", "Documents");
    case csidl::kMyPictures: return UserDirOrHome("XDG_PICTURES_DIR", "Pictures");
    case csidl::kAppData: return ConfigHome();
    case csidl::kProfile: return Home();
    case csidl::kStartMenu: {
      std::string data = VariableOrHome("XDG_DATA_HOME", ".local/share");
      return data.empty() ? data : data + "/applications";
    }
    case csidl::kCommonAppData: return CommonConfig();
    default: return "";
  }
}

}  // namespace

bool SpecialFolderPath(int csidl, char* buffer, std::size_t size) {
  std::string path = FolderPath(csidl);
  CopyCut(buffer, size, path);
  return !path.empty();
}

}  // namespace platform
