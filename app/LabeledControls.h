// Controls with their caption standing to their left, which show and hide together with them,
// as the dialog's labelled edits and combo boxes do.
//
//   auto* name = new TacEdit("Rule Name: ", dialog);
//   name->PlaceAt(88, 16, 227, 21);                // the caption fills the room to its left
#ifndef BRISQUEL_APP_LABELEDCONTROLS_H_
#define BRISQUEL_APP_LABELEDCONTROLS_H_

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

template <class Control>
class TacLabeled : public Control {
 public:
  TacLabeled(const QString& caption, QWidget* parent)
      : Control(parent), label_(new QLabel(caption, parent)) {
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setBuddy(this);
  }

  void setVisible(bool visible) override {
    Control::setVisible(visible);
    label_->setVisible(visible);
  }

  void PlaceAt(int left, int top, int width, int height) {
    this->setGeometry(left, top, width, height);
    // The caption's own trailing blank keeps it off the control.
    label_->setGeometry(0, top, left, height);
  }

  QLabel* Label() const { return label_; }

 private:
  QLabel* label_;  // a sibling, owned by the parent
};

using TacEdit = TacLabeled<QLineEdit>;
using TacLabeledComboBox = TacLabeled<QComboBox>;

#endif  // BRISQUEL_APP_LABELEDCONTROLS_H_
