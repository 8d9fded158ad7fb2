// Faults and events at chosen system calls of the calling thread (and the threads it starts
// after), through a seccomp filter: a test installs one in a child process, whose calls then
// fail, trap or wait as a failing disk, a stop or another program would make them.
//
//   if (!FailSystemCalls({{__NR_ftruncate, 1, 150}}, EIO)) GTEST_SKIP() << "no filter";
//   AnswerSystemCalls({{__NR_ioctl, 1, FICLONERANGE}}, [](const seccomp_data& call) {
//     return reinterpret_cast<const file_clone_range*>(call.args[2])->src_length != 0 ? EXDEV : 0;
//   });
//
// A rule names a call, and where arg is not -1, the low 32 bits of that argument.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct SystemCallRule {
  int call;  // __NR_...
  int arg = -1;
  uint32_t value = 0;
};

// The filter's program: action for a call any rule names, every other call allowed.
inline std::vector<sock_filter> FilterProgram(const std::vector<SystemCallRule>& rules,
                                              uint32_t action) {
  std::vector<sock_filter> program;
  for (const SystemCallRule& rule : rules) {
    const bool byArg = rule.arg >= 0;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    const unsigned char pastThisRule = byArg ? 3 : 1;
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(rule.call), 0, pastThisRule));
    if (byArg) {
      const auto argument = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * rule.arg);
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument));  // its low half
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, rule.value, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

// Installs the filter; the listener's descriptor with SECCOMP_FILTER_FLAG_NEW_LISTENER, else 0;
// -1 where it is refused.
inline int InstallFilter(const std::vector<SystemCallRule>& rules, uint32_t action,
                         unsigned flags = 0) {
  std::vector<sock_filter> filter = FilterProgram(rules, action);
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

// Makes the calls the rules name fail with error.
inline bool FailSystemCalls(const std::vector<SystemCallRule>& rules, int error) {
  return InstallFilter(rules, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)) == 0;
}

// Makes the calls the rules name wait until, on a thread of its own, answer(call) has run,
// then fail with the error it gives, or go on as they would have where it gives 0. call: the
// waiting call's number and arguments; the pointers among them are this process's, so that
// answer may tell calls apart by what they point to, which a filter cannot read.
inline bool AnswerSystemCalls(const std::vector<SystemCallRule>& rules,
                              std::function<int(const seccomp_data& call)> answer) {
  const int listener =
      InstallFilter(rules, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
  if (listener < 0) return false;
  std::thread([listener, answer = std::move(answer)] {
    for (;;) {
      seccomp_notif call{};
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) return;
      const int error = answer(call.data);
      seccomp_notif_resp response{};
      response.id = call.id;
      response.error = -error;
      response.flags = error == 0 ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
      ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
  }).detach();
  return true;
}

// Makes the calls the rules name wait until, on a thread of its own, before(call) has run,
// then go on as they would have.
inline bool BeforeSystemCalls(const std::vector<SystemCallRule>& rules,
                              std::function<void(const seccomp_data& call)> before) {
  return AnswerSystemCalls(rules, [before = std::move(before)](const seccomp_data& call) {
    before(call);
    return 0;
  });
}
