#include "app/FormPlacement.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <QEvent>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Beyond the largest size Qt gives a widget no value is a window's, and the sizes taken from
// the corners could overflow.
bool IsCoordinate(int value) { return value >= -QWIDGETSIZE_MAX && value <= QWIDGETSIZE_MAX; }

// A placement saved at a smaller scale grows to the window's least size, one saved on a screen
// that is gone points nowhere, and one saved before the frame was known may put the title bar
// above the screen: the window is moved, and shrunk where it must be, into the available area
// of the screen that holds its middle (else the one it is on), with its frame where that is
// known (the window is shown).
void KeepWithinScreen(QWidget& window) {
  const QRect rect = window.geometry();
  // The X screens of one display are desktops of their own, each from 0,0: a screen of another
  // desktop may hold the window's middle at a place that its own screen lacks.
  QScreen* screen = window.screen();
  if (screen == nullptr) return;
  if (QScreen* holder = screen->virtualSiblingAt(rect.center())) screen = holder;
  const QWindow* handle = window.windowHandle();
  const QMargins frame =
      handle != nullptr && window.isVisible() ? handle->frameMargins() : QMargins();
  const QRect within = KeptWithin(rect, frame, screen->availableGeometry());
  if (within != rect) window.setGeometry(within);
}

}  // namespace

std::string TFormPlacement::ToText() const {
  std::string text;
  for (int value : {flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom}) {
    if (!text.empty()) text += ',';
    text += std::to_string(value);
  }
  return text;
}

bool TFormPlacement::FromText(const std::string& text, TFormPlacement& placement) {
  int values[10];
  int count = 0;
  std::string_view rest(text);
  while (true) {
    const size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (count == 10) return false;
    const auto [end, error] =
        std::from_chars(part.data(), part.data() + part.size(), values[count]);
    if (error != std::errc() || end != part.data() + part.size()) return false;
    if (!IsCoordinate(values[count])) return false;
    ++count;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count != 10) return false;
  placement = {values[0], values[1], values[2], values[3], values[4],
               values[5], values[6], values[7], values[8], values[9]};
  return true;
}

TFormPlacement PlacementOfWindow(const QWidget& window, bool appMinimized,
                                 const TFormPlacement& kept) {
  TFormPlacement placement = kept;
  const Qt::WindowStates state = window.windowState();
  const bool minimized = appMinimized || (state & Qt::WindowMinimized);
  placement.flags =
      minimized && (state & Qt::WindowMaximized) ? TFormPlacement::kRestoreToMaximized : 0;
  placement.showCmd = minimized                       ? TFormPlacement::kShowMinimized
                      : (state & Qt::WindowMaximized) ? TFormPlacement::kShowMaximized
                                                      : TFormPlacement::kShowNormal;
  const QRect normal = state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)
                           ? window.normalGeometry()
                           : window.geometry();
  const QRect rect = normal.isValid() ? normal : window.geometry();
  placement.left = rect.x();
  placement.top = rect.y();
  placement.right = rect.x() + rect.width();
  placement.bottom = rect.y() + rect.height();
  return placement;
}

QRect KeptWithin(const QRect& client, const QMargins& frame, const QRect& room) {
  const QRect outer = client.marginsAdded(frame);
  const int width = std::min(outer.width(), room.width());
  const int height = std::min(outer.height(), room.height());
  const QRect within(std::clamp(outer.left(), room.left(), room.left() + room.width() - width),
                     std::clamp(outer.top(), room.top(), room.top() + room.height() - height),
                     width, height);
  return within.marginsRemoved(frame);
}

void PlaceWindow(QWidget& window, const TFormPlacement& placement) {
  const int width = placement.right - placement.left;
  const int height = placement.bottom - placement.top;
  if (width > 0 && height > 0) {
    window.setGeometry(placement.left, placement.top, width, height);
    KeepWithinScreen(window);
  }
  Qt::WindowStates state = Qt::WindowNoState;
  switch (placement.showCmd) {
    case 2:
    case 6:
    case 7:
      state = Qt::WindowMinimized;
      if (placement.flags & TFormPlacement::kRestoreToMaximized) state |= Qt::WindowMaximized;
      break;
    case 3: state = Qt::WindowMaximized; break;
    default: break;
  }
  window.setWindowState(state);
}

TPlacementWatch::TPlacementWatch(QWidget& window) : QObject(&window), window_(window) {
  window_.installEventFilter(this);
}

// Qt makes the window's platform window at its first show, before it maps it. A window
// manager that frames a window maps it anew, so a new frame comes with an exposure.
bool TPlacementWatch::eventFilter(QObject* watched, QEvent* event) {
  QWindow* handle = window_.windowHandle();
  if (handle == nullptr) return QObject::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (watched == &window_ && type == QEvent::Show) handle->installEventFilter(this);
  const bool exposed = watched == handle && type == QEvent::Expose;
  if (keptFrame_ && exposed && handle->isExposed() &&
      !(window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized |
                                 Qt::WindowFullScreen)) &&
      handle->frameMargins() != *keptFrame_) {
    keptFrame_.reset();
  }
  if (!keptFrame_ &&
      (exposed || (watched == &window_ && (type == QEvent::Move || type == QEvent::Resize ||
                                           type == QEvent::WindowStateChange)))) {
    Note(*handle);
  }
  return QObject::eventFilter(watched, event);
}

// The window may be mapped, or leave the maximised state, before Qt has heard where the window
// manager put it, and the widget hears of a new position and a new size one after the other:
// until the three agree, the geometry is the one Qt asked for or the one it had. A window shown
// maximised first gets its frame checked once it is normal.
void TPlacementWatch::Note(QWindow& handle) {
  const Qt::WindowStates state = window_.windowState();
  if (!handle.isExposed() || (state & Qt::WindowMinimized)) return;
  const QRect rect = handle.geometry();
  if (window_.geometry() != rect || handle.mapToGlobal(QPoint(0, 0)) != rect.topLeft()) return;
  placed_ = true;
  if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    filled_ = rect;
    filledNormal_ = window_.normalGeometry();
  } else if (!StillFilled(rect)) {
    keptFrame_ = handle.frameMargins();
    KeepWithinScreen(window_);
  }
}

// A window manager that takes a window out of the maximised state may first tell of the normal
// state, with the client moved within the new frame, and only then of the normal rectangle:
// keeping that first, screen-sized client within the screen would shrink the window after the
// window manager has given it its normal rectangle. A geometry of the maximised size is taken
// as the window's own only where it is the normal rectangle.
bool TPlacementWatch::StillFilled(const QRect& rect) const {
  return rect.size() == filled_.size() && rect != filledNormal_;
}
