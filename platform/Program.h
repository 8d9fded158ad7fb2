// The running program and the system it runs on.
//
//   char name[platform::kMaxPath];
//   platform::ProgramFileName(name, sizeof name);   // "/opt/brisquel/brisquel"
//
// Every routine that fills a caller's buffer writes at most size-1 characters and always terminates
// the buffer, cutting a longer text.
#pragma once

#include <cstddef>

namespace platform {

// Longest path the system takes, terminator included (PATH_MAX on Linux).
inline constexpr std::size_t kMaxPath = 4096;

// Full file name of the running program into buffer; returns its length, 0 when it cannot be read
// (the buffer then holds the empty text).
std::size_t ProgramFileName(char* buffer, std::size_t size);

// Platform family of the version record: the family whose versions from 6 on keep per-user
// configuration folders.
inline constexpr int kPlatformFamilyNt = 2;

struct SystemVersion {
  int platformId = 0;
  int majorVersion = 0;
  int minorVersion = 0;
};

// This system keeps its configuration below each user's home folder, as the family's version 6 and
// later do, so it reports itself as family kPlatformFamilyNt, version 6.0. Always true.
bool GetSystemVersion(SystemVersion& version);

}  // namespace platform
