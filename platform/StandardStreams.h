// The standard input, output and error streams (descriptors 0, 1 and 2) as every program
// expects them: open. A program started with one of them closed (as some service managers and
// start scripts leave it) would give that number to the next descriptor it opens, a signal pipe
// or a display connection, and every message written to the stream would land in it.
//
//   int main() { platform::OpenClosedStandardStreams(); ... }  // before anything opens a file
#pragma once

namespace platform {

// Opens each of descriptors 0, 1 and 2 that is not open on /dev/null: 0 for reading, 1 and 2
// for writing, so that what is written there goes nowhere, as whoever closed them chose. The
// open ones stay as they are. Must come before anything else opens a descriptor.
void OpenClosedStandardStreams();

}  // namespace platform
