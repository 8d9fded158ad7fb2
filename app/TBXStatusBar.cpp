/*
 * Lays the panels out in one row that fills the status bar, and draws panel texts cut to their
 * width. Each addition or change of a panel goes through Arrange, which takes the highest stretch
 * priority. From it Arrange sets each panel's minimum and maximum widths, its stretch factor and
 * whether it is shown.
 */
#include "app/TBXStatusBar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QWidget>

QString TTBXStatusPanelText::ShownText() const {
  // The text is cut to the width inside the frame and margins. paintEvent draws this text in place
  // of the label's whole text.
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TTBXStatusPanelText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(),
                        QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

TTBXStatusBar::TTBXStatusBar(QWidget* parent)
    : QStatusBar(parent), row_(new QWidget(this)), layout_(new QHBoxLayout(row_)) {
  setSizeGripEnabled(false);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(2);
  // Stretch 1 makes the row take the whole bar, so the panels' own stretch factors decide how that
  // width is shared.
  addWidget(row_, 1);
}

void TTBXStatusBar::AddPanel(QWidget* widget, int size, int stretchPriority) {
  widget->setParent(row_);
  // A panel of fixed height and width lays nothing out anew when its content changes: a run
  // sets the status text every 3000 lines, and a relayout each time would cost more than the
  // lines.
  widget->setFixedHeight(widget->sizeHint().height());
  layout_->addWidget(widget);
  panels_.push_back({widget, size, stretchPriority});
  Arrange();
}

void TTBXStatusBar::SetPanel(int index, int size, int stretchPriority) {
  // The index is not checked. It must be below the number of panels added.
  Panel& panel = panels_[static_cast<size_t>(index)];
  panel.Size = size;
  panel.StretchPriority = stretchPriority;
  Arrange();
}

void TTBXStatusBar::Arrange() {
  int top = 0;
  // When no panel has a priority above 0, top stays 0 and every panel keeps a fixed width.
  for (const Panel& panel : panels_) top = std::max(top, panel.StretchPriority);
  for (size_t i = 0; i < panels_.size(); ++i) {
    const Panel& panel = panels_[i];
    const bool stretches = top > 0 && panel.StretchPriority == top;
    panel.widget->setMinimumWidth(panel.Size);
    panel.widget->setMaximumWidth(stretches ? QWIDGETSIZE_MAX : panel.Size);
    layout_->setStretch(static_cast<int>(i), stretches ? 1 : 0);
    // With sizes 0 and 220 and priorities 0 and 1, the second panel stretches from 220 up and the
    // first is hidden. A stretching panel is shown even at size 0.
    panel.widget->setVisible(panel.Size > 0 || stretches);
  }
}
