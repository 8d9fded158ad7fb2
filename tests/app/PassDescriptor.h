// A descriptor handed from one process to another over a Unix socket (SCM_RIGHTS).
//
//   SendDescriptor(socket, listener);             // in the process that has it
//   const int listener = ReceiveDescriptor(socket);  // -1 where none came
#pragma once

#include <sys/socket.h>

#include <cstring>

// The one-byte message that carries descriptors, its room for one set up in control.
inline msghdr DescriptorMessage(char& byte, iovec& data, char (&control)[CMSG_SPACE(sizeof(int))]) {
  data = {&byte, 1};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  return message;
}

inline void SendDescriptor(int socket, int descriptor) {
  char byte = 0;
  iovec data;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = DescriptorMessage(byte, data, control);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  sendmsg(socket, &message, 0);
}

// Close-on-exec in this process.
inline int ReceiveDescriptor(int socket) {
  char byte;
  iovec data;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message = DescriptorMessage(byte, data, control);
  if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) <= 0) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int descriptor;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  return descriptor;
}
