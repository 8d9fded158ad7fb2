/*
 * Builds folder texts: the running program's folder, taken from its file name and given an
 * optional sub-path, is always closed by '/'.
 */
#include "configdir/Lmutils_win_mini.h"

#include <cstring>

#include "platform/BoundedText.h"
#include "platform/Program.h"

void AddTrailingBackslash(std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return;
  path += '/';
}

std::string GetApplicationDir(const char* subPath) {
  char buffer[platform::kMaxPath];
  // The last byte is reserved and zeroed, so the buffer stays terminated even when the name fills
  // it.
  platform::ProgramFileName(buffer, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';

  // With no '/' in the name, the whole name stays as the folder text.
  if (char* slash = std::strrchr(buffer, '/')) {
    // A program in the root folder keeps the root as its folder.
    slash[slash == buffer ? 1 : 0] = '\0';
  }
  if (subPath != nullptr && subPath[0] != '\0') {
    if (buffer[0] != '\0' && buffer[std::strlen(buffer) - 1] != '/') {
      platform::AppendCut(buffer, sizeof buffer, "/");
    }
    platform::AppendCut(buffer, sizeof buffer, subPath);
  }

  std::string folder(buffer);
  AddTrailingBackslash(folder);
  return folder;
}
