#include "platform/Program.h"

#include <unistd.h>

namespace platform {

std::size_t ProgramFileName(char* buffer, std::size_t size) {
  if (size == 0) return 0;
  // readlink neither terminates nor reports a cut, so give it one byte less than the buffer.
  ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
  if (length < 0) length = 0;
  buffer[length] = '\0';
  return static_cast<std::size_t>(length);
}

bool GetSystemVersion(SystemVersion& version) {
  version.platformId = kPlatformFamilyNt;
  version.majorVersion = 6;
  version.minorVersion = 0;
  return true;
}

}  // namespace platform
