// Starts a program whose end waits at its last system call, exit_group, for the test that
// started it: the test receives the waiting calls' listener and may then send the program a
// signal in the state its end left it in, its signal actions among them.
//
//   pause_at_exit SOCKET PROGRAM [ARGUMENT...]
//
// SOCKET: an inherited descriptor of a Unix socket over which the listener goes to the test;
// where no filter can be had, the socket is closed with nothing sent.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/platform/SystemCallFilter.h"

namespace {

void SendDescriptor(int socket, int descriptor) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  sendmsg(socket, &message, 0);
}

}  // namespace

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
