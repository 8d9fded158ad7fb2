// A status bar of panels side by side, each with a size in pixels and a stretch priority: the
// panels of the highest priority above 0 share the width that the others leave, each at least
// its size; the others keep their size, and a panel of size 0 is not shown.
//
//   TTBXStatusBar bar;
//   bar.AddPanel(label, 220);
//   bar.SetPanel(0, 220, 1);     // fills the bar
//
// The widgets become children of the bar.
#ifndef BRISQUEL_APP_TBXSTATUSBAR_H_
#define BRISQUEL_APP_TBXSTATUSBAR_H_

#include <vector>

#include <QLabel>
#include <QStatusBar>

class QHBoxLayout;

// A panel's caption: a text too long for the panel ends in an ellipsis where it is cut; text()
// keeps it whole.
class TTBXStatusPanelText : public QLabel {
 public:
  using QLabel::QLabel;

  // The text as the panel shows it at its present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TTBXStatusBar : public QStatusBar {
 public:
  struct Panel {
    QWidget* widget = nullptr;
    int Size = 0;
    int StretchPriority = 0;
  };

  explicit TTBXStatusBar(QWidget* parent = nullptr);

  void AddPanel(QWidget* widget, int size, int stretchPriority = 0);
  void SetPanel(int index, int size, int stretchPriority);
  const Panel& GetPanel(int index) const { return panels_[static_cast<size_t>(index)]; }

 private:
  void Arrange();

  QWidget* row_;
  QHBoxLayout* layout_;
  std::vector<Panel> panels_;
};

#endif  // BRISQUEL_APP_TBXSTATUSBAR_H_
