/*
 * FindConfigDir chooses the folder that settings live in. It reads PORTABLE and CONFIGDIR from
 * ConfigDir.ini in the base folder, or from ConfigDir_Default.ini when the first file is absent.
 * It expands CONFIGDIR into a folder, may create that folder, and falls back to the documents
 * sub-folder when the chosen folder cannot be written. ReadConfigDirSetting reads one key=value
 * line. IsDirWritable proves a folder writable with a probe file, and IsVistaOrLater decides
 * whether the default is the documents folder or the base folder.
 */
#include "configdir/Lmutils_win.h"

#include <cstdio>
#include <cstring>

#include "configdir/Lmutils_mini.h"
#include "configdir/Lmutils_win_mini.h"
#include "platform/Program.h"

namespace {

// fgets reads at most one byte less than this per call, so a longer line arrives in pieces and
// each piece is parsed as a line of its own.
constexpr std::size_t kRedirectLineSize = 2023;
constexpr const char* kWriteTestFile = "testing_configdir_writability.dat";

// The documents folder followed by the maker's sub-folder; the base of the default folder and the
// last resort when no other folder can be written.
std::string DocumentsSubdir(const std::string& makerAppSubdir) {
  std::string folder = "%MYDOCUMENTS%";
  ExpandSpecialFolders(folder);
  AddTrailingBackslash(folder);
  return folder + makerAppSubdir + "/";
}

// Anything except exactly "false" or "FALSE" turns portable mode on, so "0" or "no" count as
// portable too.
bool IsPortableValue(const std::string& value) { return value != "false" && value != "FALSE"; }

// A relative CONFIGDIR value written from the base folder: "." or "./rest" (".\\rest" too).
bool ResolveDotFolder(std::string& folder, const std::string& baseDir) {
  if (folder == ".") {
    folder = baseDir;
    return true;
  }
  // Example: "./cfg" with base "B/" becomes "B/cfg"; a bare "." becomes the base itself.
  if (folder.size() >= 2 && folder[0] == '.' && (folder[1] == '/' || folder[1] == '\\')) {
    folder = baseDir + folder.substr(2);
    return true;
  }
  return false;
}

// A value that is only a placeholder ("%APPDATA%") names a shared folder, so the program gets its
// own sub-folder there unless the folder already carries the program's name.
bool NeedsMakerSubdir(const std::string& rawValue, const std::string& outDir,
                      const std::string& appName) {
  // "%APPDATA%" gets makerAppSubdir appended unless the expanded folder already contains appName;
  // "%APPDATA%/Tool" does not end in '%' and is kept as written.
  return !rawValue.empty() && rawValue.back() == '%' &&
         rawValue.find("%EXEDIR%") == std::string::npos &&
         rawValue.find("%APPDIR%") == std::string::npos && !appName.empty() &&
         outDir.find(appName) == std::string::npos;
}

}  // namespace

bool FindConfigDir(std::string baseDir, std::string& outDir, bool createIfMissing,
                   std::string appName, std::string makerAppSubdir, bool& outPortable) {
  if (baseDir.empty()) baseDir = GetApplicationDir();
  AddTrailingBackslash(baseDir);
  outPortable = false;

  std::string redirectFile = baseDir + "ConfigDir.ini";
  if (!FileExistsOrUnc(redirectFile.c_str())) redirectFile = baseDir + "ConfigDir_Default.ini";

  std::string value;
  if (ReadConfigDirSetting(redirectFile, "PORTABLE", value) && IsPortableValue(value)) {
    outPortable = true;
  }

  // Portable mode, or a system older than NT 6, keeps settings in the base folder itself.
  std::string defaultDir =
      !outPortable && IsVistaOrLater() ? DocumentsSubdir(makerAppSubdir) : baseDir;
  outDir = defaultDir;

  if (ReadConfigDirSetting(redirectFile, "CONFIGDIR", value)) {
    std::string folder = ExpandPath(value.c_str());
    ResolveDotFolder(folder, baseDir);
    ReplaceAll(folder, "%EXEDIR%", baseDir, false);
    ReplaceAll(folder, "%APPDIR%", baseDir, false);
    if (!folder.empty()) {
      outDir = folder;
      AddTrailingBackslash(outDir);
      if (NeedsMakerSubdir(value, outDir, appName)) outDir += makerAppSubdir + "/";
    }
  }

  // A folder that still does not exist after the attempt is dropped for the default. Without
  // createIfMissing, a missing folder fails the writability test below.
  if (!DirectoryExists(outDir.c_str()) && createIfMissing) {
    CreateDirectoryTree(outDir);
    if (!DirectoryExists(outDir.c_str())) outDir = defaultDir;
  }

  AddTrailingBackslash(outDir);
  if (IsDirWritable(outDir)) return true;

  // This folder is not created here, so when it does not exist the probe's fopen fails and the
  // result is false.
  outDir = DocumentsSubdir(makerAppSubdir);
  AddTrailingBackslash(outDir);
  return IsDirWritable(outDir);
}

bool ReadConfigDirSetting(std::string path, std::string key, std::string& value) {
  value.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;

  bool found = false;
  char line[kRedirectLineSize];
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    std::size_t length = std::strlen(line);
    // Trims trailing bytes 1 to 32 (spaces, tabs, CR, LF). The first line whose key matches wins.
    while (length > 0 && static_cast<unsigned char>(line[length - 1]) >= 1 &&
           static_cast<unsigned char>(line[length - 1]) <= 32) {
      --length;
    }
    if (length < 3 || (line[0] == '/' && line[1] == '/')) continue;

    std::string rest(line, length);
    std::string lineKey;
    SplitFirstToken(rest, lineKey, '=');
    if (lineKey == key) {
      value = rest;
      found = true;
    }
  }
  std::fclose(file);
  return found;
}

bool IsDirWritable(std::string folder) {
  AddTrailingBackslash(folder);
  std::string testFile = folder + kWriteTestFile;
  std::FILE* file = std::fopen(testFile.c_str(), "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  FileDelete(testFile);
  return true;
}

bool IsVistaOrLater() {
  platform::SystemVersion version;
  // False also when the version query itself fails.
  return platform::GetSystemVersion(version) &&
         version.platformId == platform::kPlatformFamilyNt && version.majorVersion >= 6;
}
