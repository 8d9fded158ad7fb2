// The forms' pixel sizes are the design's, for an 8 point dialog font whose lines are 13 pixels
// high. A form grows all of them by one factor for the font in use, and further where a text
// or a control would not fit the room the design gives it, so that its places keep their order
// and proportions and nothing is cut.
//
//   TDesignScale scale(fontMetrics());
//   scale.Fit(caption->sizeHint(), 88, 21);          // the caption's room in the design
//   setFixedSize(scale.Scaled(322), scale.Scaled(411));
#ifndef BRISQUEL_APP_DESIGNSCALE_H_
#define BRISQUEL_APP_DESIGNSCALE_H_

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QSize>

class TDesignScale {
 public:
  static constexpr int kDesignedLineHeight = 13;

  explicit TDesignScale(const QFontMetrics& font)
      : factor_(std::max(1.0, static_cast<double>(font.height()) / kDesignedLineHeight)) {}

  // Grows the factor until needed fits a room of width by height design pixels; a side of 0
  // pixels does not count.
  void Fit(const QSize& needed, int width, int height) {
    if (width > 0) factor_ = std::max(factor_, static_cast<double>(needed.width()) / width);
    if (height > 0) factor_ = std::max(factor_, static_cast<double>(needed.height()) / height);
  }

  double Factor() const { return factor_; }

  static int Scaled(int designed, double factor) {
    return static_cast<int>(std::lround(designed * factor));
  }
  int Scaled(int designed) const { return Scaled(designed, factor_); }

 private:
  double factor_;
};

#endif  // BRISQUEL_APP_DESIGNSCALE_H_
