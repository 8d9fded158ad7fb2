/*
 * Wraps POSIX stat, mkdir, unlink, open, read, write and readdir into path-level helpers. CopyFile
 * refuses a folder as source or a target that is the source itself, copies in 64 KiB blocks,
 * retrying interrupted calls, and removes the target when any step fails. ListFolder splits a path
 * into folder and wildcard, matches names case-insensitively with fnmatch and sorts the result.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

PathKind StatPath(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Directory;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  return PathKind::Other;
}

bool IdentifyPath(const char* path, FileIdentity* identity) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  identity->device = info.st_dev;
  identity->inode = info.st_ino;
  return true;
}

// The mode is reduced by the process umask.
bool CreateFolder(const char* path) { return mkdir(path, 0777) == 0; }

namespace {

bool WriteAll(int fd, const char* data, ssize_t length) {
  // write may take fewer bytes than asked; the loop carries on from where it stopped and retries
  // after an interrupting signal.
  while (length > 0) {
    ssize_t written = write(fd, data, static_cast<std::size_t>(length));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

bool CopyContent(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    // A read of 0 bytes is the end of the source.
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(to, block, got)) return false;
  }
}

}  // namespace

bool CopyFile(const char* source, const char* target) {
  int from = open(source, O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat sourceInfo;
  struct stat targetInfo;
  // Truncating the target would destroy the source when both are one file.
  bool usable = fstat(from, &sourceInfo) == 0 && !S_ISDIR(sourceInfo.st_mode) &&
                !(stat(target, &targetInfo) == 0 && sourceInfo.st_dev == targetInfo.st_dev &&
                  sourceInfo.st_ino == targetInfo.st_ino);
  if (!usable) {
    close(from);
    return false;
  }
  int to = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (to < 0) {
    close(from);
    return false;
  }
  bool copied = CopyContent(from, to);
  close(from);
  // A failed close can mean the data never reached the file, so it fails the copy too.
  if (close(to) != 0) copied = false;
  // A half-copied settings file would later count as present and never be replaced.
  if (!copied) unlink(target);
  return copied;
}

bool DeleteFile(const char* path) { return unlink(path) == 0; }

namespace {

bool IsDirectoryEntry(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // Some file systems report DT_UNKNOWN, and a link may lead to a folder, so these two cases are
  // settled by stat on the full path.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  return StatPath((folder + "/" + entry.d_name).c_str()) == PathKind::Directory;
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& pathAndPattern) {
  std::size_t slash = pathAndPattern.rfind('/');
  std::string folder(".");
  std::string pattern(pathAndPattern);
  if (slash != std::string::npos) {
    folder.assign(pathAndPattern, 0, slash == 0 ? 1 : slash);
    pattern.assign(pathAndPattern, slash + 1);
  }
  // Names without a dot match "*.*" too, as the callers' wildcard habits expect.
  if (pattern == "*.*") pattern = "*";

  std::vector<FolderEntry> entries;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
    entries.push_back({entry->d_name, IsDirectoryEntry(folder, *entry)});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    int folded = strcasecmp(a.name.c_str(), b.name.c_str());
    // Names equal without regard to case, such as "A" and "a", fall back to byte order, so every
    // call gives the same order.
    return folded != 0 ? folded < 0 : a.name < b.name;
  });
  return entries;
}

}  // namespace platform
