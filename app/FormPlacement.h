// The window placement kept in the settings under "FormPlacement": ten decimal integers
// separated by commas, in the order of a Windows placement record: flags, show state,
// minimised position x and y, maximised position x and y, and the left, top, right and bottom
// of the normal rectangle.
//
// On Qt: the normal rectangle is the window's normal geometry (without the frame that the
// window manager adds); the show state is 1 (normal), 2 (minimised) or 3 (maximised); the flag
// 2 says that a minimised window comes back maximised. Qt has no minimised or maximised
// positions of its own: those two pairs are kept as they were read and written back unchanged.
//
// A window's geometry is its own only once the window manager has placed it: before that it is
// what Qt asked for (a window never shown sits at 0,0), and the frame around it is unknown.
// TPlacementWatch tells that moment; a placement is taken only from a window placed so.
#ifndef BRISQUEL_APP_FORMPLACEMENT_H_
#define BRISQUEL_APP_FORMPLACEMENT_H_

#include <optional>
#include <string>

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;
class QWindow;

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

// The client rectangle moved, and shrunk where it must be, so that it and the frame around it,
// title bar included, lie within room. A window whose least size is larger than room is then
// as large as Qt lets it be, with its frame's top left corner in room.
QRect KeptWithin(const QRect& client, const QMargins& frame, const QRect& room);

// Watches a window from its first show for the moment the window manager has placed it: it is
// mapped in the normal or maximised state, and Qt knows where. The frame is known then; the
// first time the window is so in the normal state (at once, or when it leaves the maximised
// state it was restored in), a frame that reaches past its screen's available area is brought
// back within it: a placement saved before the frame was known puts the client area, not the
// title bar, at the screen's top. So again where the window, normal, is later shown with
// another frame: a window manager that starts after the window frames it where it stands.
// A child of the window, made before the window is first shown.
class TPlacementWatch : public QObject {
 public:
  explicit TPlacementWatch(QWidget& window);
  bool Placed() const { return placed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Note(QWindow& handle);
  bool StillFilled(const QRect& rect) const;

  QWidget& window_;
  bool placed_ = false;
  // The frame with which the window, normal, was last kept within the screen; none before.
  std::optional<QMargins> keptFrame_;
  // The geometry while maximised or full screen, which Qt may still hold as the state goes.
  QRect filled_;
  // The normal rectangle that Qt held for the window then.
  QRect filledNormal_;
};

#endif  // BRISQUEL_APP_FORMPLACEMENT_H_
