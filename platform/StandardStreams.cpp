#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void OpenClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // Not close-on-exec: a program started from here gets the same streams.
    const int null = open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    // Every lower one is open by now, so the open takes this number; where it did not, the
    // number is taken all the same.
    if (null > stream) {
      dup2(null, stream);
      close(null);
    }
  }
}

}  // namespace platform
