// Starts a program whose end waits at its last system call, exit_group, for the test that
// started it: the test receives the waiting calls' listener and may then send the program a
// signal in the state its end left it in, its signal actions among them.
//
//   pause_at_exit SOCKET PROGRAM [ARGUMENT...]
//
// SOCKET: an inherited descriptor of a Unix socket over which the listener goes to the test;
// where no filter can be had, the socket is closed with nothing sent.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/app/PassDescriptor.h"
#include "tests/platform/SystemCallFilter.h"

int main(int argc, char* argv[]) {
  if (argc < 3) return 64;
  const int socket = std::atoi(argv[1]);
  const int listener =
      InstallFilter({{__NR_exit_group}}, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
  if (listener >= 0) {
    SendDescriptor(socket, listener);
    close(listener);
  }
  close(socket);
  execv(argv[2], argv + 2);
  return 127;
}
