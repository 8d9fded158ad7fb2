// A stop that comes while a file is being saved waits for the end of that save, so that no
// signal leaves a temporary file behind or a file that holds part of the new text.
//
//   { platform::TSaveUnderWay saving;  ...write the whole file... }  // a stop asked meanwhile ends
//                                                                   // the process here
//   platform::ExitAfterSaves(2);  // in a signal handler: _exit(2) now, or when the saves end
//
// A save that has to wait for something that may never come (another program's lock on the
// file) before it changes anything holds a TStopEndsWait for that wait alone.
//
// All are safe in a signal handler and on any thread. SIGKILL is outside any program's reach.
#pragma once

namespace platform {

// Ends the process with status at once, or, while a save is under way, as soon as the last
// save under way is over. Returns only in the second case. The first status asked is kept.
void ExitAfterSaves(int status);

// Held for the whole of one save.
class TSaveUnderWay {
 public:
  // Ends the process instead where a stop was asked (on another thread) and no save is under
  // way: the process is ending then, and this save would not end.
  TSaveUnderWay();
  // Ends the process where a stop was asked during the save and no other save is under way.
  ~TSaveUnderWay();
  TSaveUnderWay(const TSaveUnderWay&) = delete;  // one save, one end
  TSaveUnderWay& operator=(const TSaveUnderWay&) = delete;
};

// Held within a TSaveUnderWay while the save waits and has changed nothing: a stop asked
// before or during the wait ends the process at once where no other save is under way, as
// it would without the save.
class TStopEndsWait {
 public:
  TStopEndsWait();
  ~TStopEndsWait();
  TStopEndsWait(const TStopEndsWait&) = delete;  // one wait, one end
  TStopEndsWait& operator=(const TStopEndsWait&) = delete;
};

}  // namespace platform
