// The rule-file scanner: finds the rule snippets below the rules folder, which the window
// offers in its "&Insert Rule" menu.
//
//   LmConfigManager scanner;
//   scanner.SetFilePattern("*.txt");
//   scanner.SetFolder(rulesDir);                  // "/home/u/.config/Brisquel/Rules/"
//   scanner.Scan();
//   for (int i = 0; i < scanner.Count(); ++i) offer(scanner.Entry(i)->GetPath());
//
// The entries stay in the order the folder listing gives: a folder's own files first, then
// each sub-folder's whole tree. Folders named "Junk", "Old" and "Disabled" are passed over.
#ifndef BRISQUEL_APP_LINEPARSER_H_
#define BRISQUEL_APP_LINEPARSER_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

// The file's name without folder and extension: "/r/a.b.txt" gives "a", "/r/.x" the empty
// name, "/my.d/file" "file". Both '/' and '\\' end a folder.
std::string NameFromPath(std::string path);

// One rule file found by a scan.
class ConfigEntry {
 public:
  explicit ConfigEntry(std::string path);

  std::string GetPath() const { return path; }

  std::string name;  // NameFromPath of the path
  std::string path;  // the scanned folder, '/', the file name
};

class LmConfigManager {
 public:
  LmConfigManager() = default;
  // The scanner owns its entries; a copy would leave two owners.
  LmConfigManager(const LmConfigManager&) = delete;
  LmConfigManager& operator=(const LmConfigManager&) = delete;

  void SetFilePattern(std::string pattern) { filePattern = std::move(pattern); }
  void SetFolder(std::string root) { folder = std::move(root); }

  void Clear() { entries.clear(); }
  // Replaces the entries with the files below the folder that match the pattern.
  void Scan();
  // Appends the matching files of one folder and then, when recursive, its sub-folders' trees.
  // A missing or unreadable folder adds nothing.
  void ScanFolder(std::string dir, const std::string& pattern, bool recursive);
  // Always true.
  bool AddFile(std::string path);

  int Count() const { return static_cast<int>(entries.size()); }
  // index from 0, below Count(); valid until the next Clear or Scan.
  ConfigEntry* Entry(int index) const { return entries[static_cast<std::size_t>(index)].get(); }

 private:
  // A link back to a folder that is being scanned would otherwise recurse until the system
  // refuses the path, multiplying the entries on the way.
  bool IsBeingScanned(const platform::FileIdentity& identity) const;

  std::vector<std::unique_ptr<ConfigEntry>> entries;
  std::string filePattern;
  std::string folder;
  std::vector<platform::FileIdentity> foldersBeingScanned;  // the current folder and its parents
};

#endif  // BRISQUEL_APP_LINEPARSER_H_
