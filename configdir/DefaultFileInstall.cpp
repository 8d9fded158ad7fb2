#include "configdir/Lmutils_win.h"

#include "configdir/Lmutils.h"
#include "configdir/Lmutils_mini.h"
#include "configdir/Lmutils_win_mini.h"
#include "platform/WholeFile.h"

namespace {

// Every way out of the install also clears a stale shadow copy of the shipped file.
bool FinishInstall(const std::string& sourceFile, bool result) {
  CleanVirtualStore(sourceFile);
  return result;
}

// Whatever stands at the target's name is the user's: a settings file that may be written but
// not read is no missing one, and the copy would put the shipped settings in its place.
bool IsThere(const std::string& target) {
  return IsUncPath(target.c_str()) || platform::NamesSomething(target);
}

}  // namespace

bool InstallFileInConfigDir(std::string srcDir, std::string fileName, std::string targetDir,
                            bool createIfMissing) {
  if (srcDir.empty()) srcDir = GetApplicationDir();
  AddTrailingBackslash(srcDir);
  std::string sourceFile = srcDir + fileName;
  if (!FileExistsOrUnc(sourceFile.c_str())) return FinishInstall(sourceFile, true);

  AddTrailingBackslash(targetDir);
  if (srcDir == targetDir) return FinishInstall(sourceFile, true);

  if (!DirectoryExists(targetDir.c_str())) {
    if (createIfMissing) CreateDirectoryTree(targetDir);
    if (!DirectoryExists(targetDir.c_str())) return FinishInstall(sourceFile, false);
  }

  std::string targetFile = targetDir + fileName;
  if (IsThere(targetFile)) return FinishInstall(sourceFile, true);
  return FinishInstall(sourceFile, FileCopy(sourceFile, targetFile));
}

bool CleanVirtualStore(std::string path) {
  if (!IsVistaOrLater()) return false;

  std::string prefix = "%ProgramFiles%/";
  ExpandSpecialFolders(prefix);
  if (prefix == "/") return false;

  std::size_t at = path.find(prefix);
  if (at == std::string::npos) return false;

  std::string shadow =
      "%PROFILE%/AppData/Local/VirtualStore/Program Files/" + path.substr(at + prefix.size());
  ExpandSpecialFolders(shadow);
  if (!FileExistsOrUnc(shadow.c_str())) return false;
  RemoveFile(shadow.c_str());
  return true;
}
