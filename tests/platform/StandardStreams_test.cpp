#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ChildProcess.h"

namespace {

// What a standard descriptor is: "closed", "null r" or "null w" (/dev/null open for reading
// or writing, inherited by programs started from here), or "its own" (still the file it was).
std::string WhatIs(int stream, const struct stat& before) {
  struct stat info;
  if (fstat(stream, &info) != 0) return "closed";
  struct stat null;
  const int flags = fcntl(stream, F_GETFL);
  if (stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev &&
      fcntl(stream, F_GETFD) == 0) {
    if ((flags & O_ACCMODE) == O_RDONLY) return "null r";
    if ((flags & O_ACCMODE) == O_WRONLY) return "null w";
  }
  return info.st_dev == before.st_dev && info.st_ino == before.st_ino ? "its own" : "another";
}

TEST(StandardStreamsTest, ClosedOnesAreOpenedOnDevNullAndOpenOnesStay) {
  const struct {
    std::vector<int> closed;
    const char* expected;  // descriptors 0, 1 and 2
  } cases[] = {
      {{}, "its own|its own|its own"},
      {{0}, "null r|its own|its own"},
      {{1}, "its own|null w|its own"},
      {{2}, "its own|its own|null w"},
      {{0, 2}, "null r|its own|null w"},
      {{1, 2}, "its own|null w|null w"},
      {{0, 1, 2}, "null r|null w|null w"},
  };
  for (const auto& c : cases) {
    const std::string result = InChild([&] {
      // Each of the child's streams a pipe of its own first, so that a stream given another
      // one's file shows.
      struct stat before[3];
      for (int stream = 0; stream <= 2; ++stream) {
        int ends[2];
        if (pipe(ends) != 0) return std::string("no pipe");
        dup2(ends[stream == 0 ? 0 : 1], stream);
        close(ends[0]);
        close(ends[1]);
        fstat(stream, &before[stream]);
      }
      for (int stream : c.closed) close(stream);
      platform::OpenClosedStandardStreams();
      std::string what;
      for (int stream = 0; stream <= 2; ++stream) {
        if (stream > 0) what += '|';
        what += WhatIs(stream, before[stream]);
      }
      return what;
    });
    EXPECT_EQ(result, c.expected) << "closed: " << c.closed.size();
  }
}

}  // namespace
