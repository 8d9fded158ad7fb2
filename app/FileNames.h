// The parts of a path, as the window's commands take them apart. Only '/' separates folders
// here: a ':' or '\\' is part of a name on this system.
#ifndef BRISQUEL_APP_FILENAMES_H_
#define BRISQUEL_APP_FILENAMES_H_

#include <string>

#include "platform/Files.h"

// The folder part with its trailing '/'; empty when the path has none.
inline std::string ExtractFilePath(const std::string& path) {
  return path.substr(0, path.find_last_of('/') + 1);
}

// The part after the last '/'.
inline std::string ExtractFileName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// True for an existing file; false for a folder or nothing.
inline bool FileExists(const std::string& path) {
  return platform::StatPath(path.c_str()) == platform::PathKind::File;
}

#endif  // BRISQUEL_APP_FILENAMES_H_
