// The window placement kept in the settings under "FormPlacement": ten decimal integers
// separated by commas, in the order of a Windows placement record: flags, show state,
// minimised position x and y, maximised position x and y, and the left, top, right and bottom
// of the normal rectangle.
//
// On Qt: the normal rectangle is the window's normal geometry (without the frame that the
// window manager adds); the show state is 1 (normal), 2 (minimised) or 3 (maximised); the flag
// 2 says that a minimised window comes back maximised. Qt has no minimised or maximised
// positions of its own: those two pairs are kept as they were read and written back unchanged.
#ifndef BRISQUEL_APP_FORMPLACEMENT_H_
#define BRISQUEL_APP_FORMPLACEMENT_H_

#include <string>

class QWidget;

struct TFormPlacement {
  static constexpr int kRestoreToMaximized = 2;
  static constexpr int kShowNormal = 1;
  static constexpr int kShowMinimized = 2;
  static constexpr int kShowMaximized = 3;

  int flags = 0;
  int showCmd = kShowNormal;
  int minX = -1, minY = -1;
  int maxX = -1, maxY = -1;
  int left = 0, top = 0, right = 0, bottom = 0;

  std::string ToText() const;
  // Only a text of exactly ten integers, each within reach of a window's coordinates, is a
  // placement; any other leaves placement as it was.
  static bool FromText(const std::string& text, TFormPlacement& placement);
};

// The window's placement now; appMinimized writes the show state 2 whatever the window's own.
// The minimised and maximised positions come from kept.
TFormPlacement PlacementOfWindow(const QWidget& window, bool appMinimized,
                                 const TFormPlacement& kept);
// Moves the window to the normal rectangle, kept within the available area of its screen, and
// gives it the state of the show state: 2, 6 or 7 minimised (coming back maximised under the
// flag 2), 3 maximised, any other normal.
void PlaceWindow(QWidget& window, const TFormPlacement& placement);

#endif  // BRISQUEL_APP_FORMPLACEMENT_H_
