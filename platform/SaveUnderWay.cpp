#include "platform/SaveUnderWay.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

// A handler may run on any thread at any moment, so both sides see only these. Each side
// writes its own value before it reads the other's (sequentially consistent), so that at
// least one of them sees both and ends the process.
std::atomic<int> savesHoldingAStop{0};
std::atomic<int> stopStatus{-1};  // -1: no stop asked
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs lock-free atomics");

void ExitIfStopAsked() {
  const int status = stopStatus.load();
  if (status >= 0) _exit(status);
}

// A stop asked on another thread just before may still be ending the process: a save that
// began now could leave its temporary file behind, so it does not begin.
void HoldStopsBack() {
  if (savesHoldingAStop.fetch_add(1) == 0) ExitIfStopAsked();
}

void LetStopsThrough() {
  if (savesHoldingAStop.fetch_sub(1) == 1) ExitIfStopAsked();
}

}  // namespace

void ExitAfterSaves(int status) {
  int none = -1;
  stopStatus.compare_exchange_strong(none, status);
  if (savesHoldingAStop.load() == 0) _exit(stopStatus.load());
}

TSaveUnderWay::TSaveUnderWay() { HoldStopsBack(); }
TSaveUnderWay::~TSaveUnderWay() { LetStopsThrough(); }

TStopEndsWait::TStopEndsWait() { LetStopsThrough(); }
TStopEndsWait::~TStopEndsWait() { HoldStopsBack(); }

}  // namespace platform
