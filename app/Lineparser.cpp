/*
 * Builds the rule-file list depth first. Scan clears the entries, then ScanFolder adds a folder's
 * matching files through AddFile before it visits the sub-folders. A stack of the identities of
 * the current folder and its parents lets a sub-folder that leads back into that chain be skipped.
 */
#include "app/Lineparser.h"

#include <algorithm>
#include <utility>

namespace {

// Compared byte for byte: "old" and "JUNK" are scanned.
bool IsPassedOver(const std::string& folderName) {
  for (const char* skipped : {".", "..", "Junk", "Old", "Disabled"}) {
    if (folderName == skipped) return true;
  }
  return false;
}

}  // namespace

std::string NameFromPath(std::string path) {
  std::size_t start = 0;
  std::size_t end = path.size();
  // The last separator restarts the name and the first dot after it ends it. "/r/a.b.txt" gives
  // start 3 and end 4, so "a". "/r/.x" gives start 3 and end 3, so the empty name.
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || c == '\\') {
      start = i + 1;
      end = path.size();
    } else if (c == '.' && end == path.size()) {
      end = i;
    }
  }
  if (end <= start) return std::string();
  return path.substr(start, end - start);
}

ConfigEntry::ConfigEntry(std::string path) : name(NameFromPath(path)), path(std::move(path)) {}

void LmConfigManager::Scan() {
  Clear();
  ScanFolder(folder, filePattern, true);
}

void LmConfigManager::ScanFolder(std::string dir, const std::string& pattern, bool recursive) {
  // The trailing '/' is dropped so that each join writes one separator. "/" becomes empty, which
  // is why the identity lookup falls back to "/".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();

  for (const platform::FolderEntry& entry : platform::ListFolder(dir + "/" + pattern)) {
    if (!entry.isDirectory) AddFile(dir + "/" + entry.name);
  }
  if (!recursive) return;

  platform::FileIdentity self;
  // A folder that cannot be identified keeps its files but loses its sub-folders. Pushing here and
  // popping after the loop keeps the stack equal to the current chain.
  if (!platform::IdentifyPath(dir.empty() ? "/" : dir.c_str(), &self)) return;
  foldersBeingScanned.push_back(self);
  for (const platform::FolderEntry& entry : platform::ListFolder(dir + "/*.*")) {
    if (!entry.isDirectory || IsPassedOver(entry.name)) continue;
    std::string sub = dir + "/" + entry.name;
    platform::FileIdentity identity;
    if (!platform::IdentifyPath(sub.c_str(), &identity) || IsBeingScanned(identity)) continue;
    ScanFolder(std::move(sub), pattern, true);
  }
  foldersBeingScanned.pop_back();
}

bool LmConfigManager::IsBeingScanned(const platform::FileIdentity& identity) const {
  return std::find(foldersBeingScanned.begin(), foldersBeingScanned.end(), identity) !=
         foldersBeingScanned.end();
}

bool LmConfigManager::AddFile(std::string path) {
  entries.push_back(std::make_unique<ConfigEntry>(std::move(path)));
  return true;
}
