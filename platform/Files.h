// Files and folders of the file system.
//
//   if (platform::StatPath("/tmp/x") == platform::PathKind::Directory) ...
//   for (const platform::FolderEntry& entry : platform::ListFolder("/tmp/rules/*.txt")) ...
//
// All paths use '/' and may end with one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class PathKind { Missing, File, Directory, Other };

// What the path names, following links; Missing when it cannot be examined.
PathKind StatPath(const char* path);

// Which file or folder a path names, following links: two paths that reach the same one give
// equal identities.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// False when the path cannot be examined.
bool IdentifyPath(const char* path, FileIdentity* identity);

// Creates one folder (its parent must exist). False when it exists already or cannot be made.
bool CreateFolder(const char* path);

// Copies source to target byte for byte, replacing an existing target. False when the source does
// not open, the target cannot be written, or both name the same file; a partly written target is
// removed.
bool CopyFile(const char* source, const char* target);

// Deletes a file (never a folder). False when nothing was deleted.
bool DeleteFile(const char* path);

struct FolderEntry {
  std::string name;  // bare name, no folder
  bool isDirectory = false;
};

// The entries of a folder whose names match a pattern, the pattern being the last part of the
// path ("/x/rules/*.txt"); letters match in any case, "*.*" matches every name, and "." and ".."
// are listed like other names. Sorted by name without regard to case. Empty when nothing matches
// or the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& pathAndPattern);

}  // namespace platform
