#pragma once
// A one-line label whose text, when wider than the label, is shown with its middle left out ("Printing
// the event l…6 events) ...") so that both ends stay readable, with the whole text as its tooltip. It
// asks for the whole text's width and takes less when its row has no more room.
#include <QLabel>

namespace common {

class MiddleElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit MiddleElidedLabel(QWidget* parent = nullptr);

  // The text as the label shows it at its present width.
  QString shownText() const;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace common
