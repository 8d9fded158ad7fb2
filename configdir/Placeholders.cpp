/*
 * Expands placeholder tokens in path texts. ExpandPath runs the platform's environment expansion
 * into a fixed buffer and then hands the text to ExpandSpecialFolders. That routine replaces the
 * two environment tokens, then each row of the folder table in turn, and finally the
 * program-folder tokens. Every substitution goes through ReplaceAll, so a row never rescans the
 * text it inserted itself.
 */
#include "configdir/Lmutils_win.h"

#include <cstring>

#include "configdir/Lmutils_mini.h"
#include "configdir/Lmutils_win_mini.h"
#include "platform/Environment.h"
#include "platform/Program.h"
#include "platform/KnownFolders.h"

namespace {

// ExpandPath passes one byte less than this and always writes a zero into the last byte, so longer
// expansions are cut.
constexpr std::size_t kExpandedSize = 4096;
constexpr std::size_t kEnvValueSize = 2023;
constexpr std::size_t kMaxEnvTokenLength = 2023;
// Bounds the passes, so a replaced value that itself contains a token cannot repeat without end.
constexpr int kMaxAppDirReplacements = 26;
constexpr int kNoFallback = -1;

// One table row: the token text, the special folder to substitute, and a second folder used when
// the first has no path (or kNoFallback).
struct FolderToken {
  const char* token;
  int csidl;
  int fallbackCsidl;
};

namespace csidl = platform::csidl;

// Applied in this order; each row works on what the rows before it left.
constexpr FolderToken kFolderTokens[] = {
    {"%SystemDirectory%", csidl::kSystem, kNoFallback},
    {"%MyDocuments%", csidl::kPersonal, kNoFallback},
    {"%MyPictures%", csidl::kMyPictures, kNoFallback},
    {"%ProgramFiles%", csidl::kProgramFiles, kNoFallback},
    {"%ProgramFilesX86%", csidl::kProgramFilesX86, kNoFallback},
    {"%StartMenu%", csidl::kStartMenu, kNoFallback},
    {"%Favorites%", csidl::kFavorites, kNoFallback},
    {"%MYDOCUMENTS%", csidl::kPersonal, kNoFallback},
    {"%MYPICTURES%", csidl::kMyPictures, kNoFallback},
    {"%APPDATA%", csidl::kAppData, csidl::kPersonal},
    {"%PROFILE%", csidl::kProfile, csidl::kPersonal},
    {"%COMMONAPPDATA%", csidl::kCommonAppData, csidl::kPersonal},
    {"%Drives%", csidl::kDrives, kNoFallback},
};

std::string AppDirTokenValue(const std::string& token) {
  if (token == "%APPDIR%") {
    std::string folder = GetApplicationDir();
    // The separator is dropped, so "%APPDIR%/x" keeps a single '/'; e.g. "/opt/b/" gives "/opt/b".
    // The root "/" gives an empty value, which stops ExpandAppDirTokens.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
  }
  if (token == "%APPDRIVE%") {
    // Only a drive-letter folder has a drive; a folder of this system has none.
    std::string folder = GetApplicationDir();
    return folder.size() >= 4 && folder[1] == ':' ? folder.substr(0, 3) : std::string();
  }
  return "";
}

}  // namespace

std::string ExpandPath(const char* source) {
  char buffer[kExpandedSize];
  platform::ExpandEnvironment(source, buffer, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  std::string text(buffer);
  ExpandSpecialFolders(text);
  return text;
}

void ExpandSpecialFolders(std::string& text) {
  if (text.find('%') == std::string::npos) return;
  // Environment tokens run before the folder table, so an environment value that holds a table
  // token is expanded as well.
  ReplaceEnvToken(text, "%SystemRoot%");
  ReplaceEnvToken(text, "%WinDir%");
  for (const FolderToken& row : kFolderTokens) {
    ReplaceSpecialFolderToken(text, row.token, row.csidl, row.fallbackCsidl);
  }
  // Program-folder tokens go last: that pass stops at the first percent pair that is not one of
  // its own, so every other token must already be gone.
  ExpandAppDirTokens(text);
}

void ExpandAppDirTokens(std::string& text) {
  if (text.find('%') == std::string::npos) return;
  for (int replaced = 0; replaced < kMaxAppDirReplacements; ++replaced) {
    std::size_t open = text.find('%');
    if (open == std::string::npos) return;
    std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) return;
    // The span includes both percent signs; e.g. "%APPDIR%/x" gives open 0, close 7 and the token
    // "%APPDIR%".
    std::string value = AppDirTokenValue(text.substr(open, close - open + 1));
    // An empty value, such as "%APPDRIVE%" on this system, ends the expansion as well and leaves
    // any later tokens in place.
    if (value.empty()) return;
    text.replace(open, close - open + 1, value);
  }
}

void ReplaceEnvToken(std::string& text, const char* token) {
  std::size_t length = std::strlen(token);
  // At least three characters leave a name of one or more characters between the percent signs.
  if (length < 3 || length > kMaxEnvTokenLength) return;
  if (text.find(token) == std::string::npos) return;
  // Strips the percent signs; e.g. "%WinDir%" gives the name "WinDir".
  std::string name(token + 1, length - 2);
  char value[kEnvValueSize];
  // Zeroed first, so value is an empty text if the lookup writes nothing.
  value[0] = '\0';
  platform::GetEnvironmentValue(name.c_str(), value, sizeof value);
  ReplaceAll(text, token, value, false);
}

void ReplaceSpecialFolderToken(std::string& text, const char* token, int csidl, int fallbackCsidl) {
  if (text.find(token) == std::string::npos) return;
  std::string path = GetSpecialFolderPath(csidl, "");
  // e.g. "%APPDATA%" on a system without that folder takes the documents folder's path instead.
  if (path.empty() && fallbackCsidl != kNoFallback) path = GetSpecialFolderPath(fallbackCsidl, "");
  ReplaceAll(text, token, path, false);
}

std::string GetSpecialFolderPath(int csidl, std::string suffix) {
  char path[platform::kMaxPath];
  // Starts empty, so a folder without a path yields the suffix alone.
  path[0] = '\0';
  platform::SpecialFolderPath(csidl, path, sizeof path - 1);
  path[sizeof path - 1] = '\0';
  return path + suffix;
}
