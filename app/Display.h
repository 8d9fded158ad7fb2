// Whether the program can show its window, and on which display. The entry asks once, before
// Qt starts, whether the display that DISPLAY or WAYLAND_DISPLAY names opens: one that does not
// would abort Qt, so it counts as none from then on, and Qt starts on its offscreen platform.
//
//   DisplayConnection displayCheck = CountDisplayThatDoesNotOpenAsNone();
//   ... HasDisplay() ? the display : "offscreen" ...
//   QApplication application(argc, argv);
//   displayCheck.reset();  // Qt holds a connection of its own now
#ifndef BRISQUEL_APP_DISPLAY_H_
#define BRISQUEL_APP_DISPLAY_H_

#include <memory>

struct xcb_connection_t;  // opaque

struct DisplayDisconnect {
  void operator()(xcb_connection_t* connection) const;
};
// The check's own connection to the X server. It is kept until Qt has made its own: a server
// with no other client resets itself when its last connection ends, and Qt would wait for that.
using DisplayConnection = std::unique_ptr<xcb_connection_t, DisplayDisconnect>;

// A display that is named but does not open (a stale ssh session's, one a cron job inherited, a
// screen the server lacks, an X server that does not answer in time, a Wayland one that Qt
// cannot reach) counts as none: the program says so once on stderr and unsets both variables.
// Where both kinds open, Qt chooses. Returns the check's connection to an X display that opens,
// for the caller to keep until Qt has its own; empty otherwise.
DisplayConnection CountDisplayThatDoesNotOpenAsNone();

// Whether Qt could reach a Wayland display here: its Wayland platform plugin is installed.
bool QtHasWaylandPlugin();

// True when the process can reach a display (DISPLAY or WAYLAND_DISPLAY is set). Without one
// the program runs Qt on its offscreen platform and answers no question.
bool HasDisplay();

// Without a display, has Qt start on its offscreen platform: where QT_QPA_PLATFORM is unset,
// and also where each platform it names needs a display (xcb, wayland), since Qt aborts when
// none of them opens. A platform of another kind that it names is kept.
void StartOffscreenWithoutDisplay();

#endif  // BRISQUEL_APP_DISPLAY_H_
