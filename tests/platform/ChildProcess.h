// Runs a part of a test in a child process, whose user, limits, mounts and system call filter
// stay its own, and hands back the text it gives.
//
//   EXPECT_EQ(InChild([] { return setresuid(65534, 65534, 65534) == 0 ? Save() : "no"; }), "done");
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

inline std::string InChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result;
    try {
      result = body();
    } catch (...) {
      result = "an exception";
    }
    (void)!write(channel[1], result.data(), result.size());
    _exit(0);  // the parent's folder and test state are not the child's to end
  }
  close(channel[1]);
  std::string result;
  char buffer[512];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return result;
}
