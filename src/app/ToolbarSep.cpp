// A toolbar separator of fixed width.
#include "app/ToolbarSep.h"

#include <QPainter>
#include <QPalette>

namespace tessary::app {

TToolbarSep::TToolbarSep(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  setFocusPolicy(Qt::NoFocus);
}

void TToolbarSep::paintEvent(QPaintEvent*) {
  // Drawn by hand rather than by the style so it keeps its width whatever the style's separator.
  QPainter painter(this);
  const int x = width() / 2 - 1;
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(x, 2, x, height() - 3);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(x + 1, 2, x + 1, height() - 3);
}

}  // namespace tessary::app
