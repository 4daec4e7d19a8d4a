#include "programs/common/middleelidedlabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace common {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent) : QLabel(parent) {}

QString MiddleElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  // Room for a few characters either side of the ellipsis; the rest of the width is the row's to give.
  const QSize whole = QLabel::minimumSizeHint();
  const int margins = whole.width() - fontMetrics().horizontalAdvance(text());
  constexpr int kCharactersKept = 12;
  return {std::min(whole.width(), std::max(0, margins) + kCharactersKept * fontMetrics().averageCharWidth()), whole.height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(),
                        foregroundRole());
  // The whole text is the tooltip while part of it is left out.
  const QString tip = shownText() == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
}

}  // namespace common
