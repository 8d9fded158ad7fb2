/*
 * Wraps the platform layer's stat, copy and delete calls, and builds a folder tree one level at a
 * time by peeling path parts off the front with SplitFirstToken.
 */
#include "configdir/Lmutils_win.h"

#include "configdir/Lmutils_mini.h"
#include "platform/Files.h"

bool DirectoryExists(const char* path) {
  return platform::StatPath(path) == platform::PathKind::Directory;
}

bool FileCopy(std::string source, std::string target) {
  return platform::CopyFile(source.c_str(), target.c_str());
}

bool FileDelete(std::string path) { return platform::DeleteFile(path.c_str()); }

bool CreateDirectoryTree(std::string path) {
  std::string rest = path;
  std::string prefix;
  // The root is the first prefix and always exists.
  if (rest.starts_with('/')) {
    prefix = "/";
    rest.erase(0, 1);
  }
  std::string part;
  while (!rest.empty()) {
    SplitFirstToken(rest, part, '/');
    if (part.empty()) continue;
    // Each part extends the prefix; e.g. the relative path "a/b" checks or creates "a/", then
    // "a/b/".
    prefix += part;
    prefix += '/';
    if (DirectoryExists(prefix.c_str())) continue;
    if (!platform::CreateFolder(prefix.c_str())) return false;
  }
  return true;
}
