// Folder-path helpers. Folder texts end with the separator '/'; a '\\' at the end counts too.
//
//   std::string dir = GetApplicationDir();   // "/opt/brisquel/"
//   AddTrailingBackslash(dir);               // unchanged
#pragma once

#include <string>

// Appends '/' unless path is empty or already ends with '/' or '\\'.
void AddTrailingBackslash(std::string& path);

// The running program's folder, ending with '/', with subPath (may be null or empty) appended.
// The text is cut at the system's longest path rather than overflow.
std::string GetApplicationDir(const char* subPath = nullptr);
