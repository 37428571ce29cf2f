// A toolbar separator of fixed width: a thin etched line between groups of buttons.
#pragma once

#include <QWidget>

namespace tessary::app {

class TToolbarSep : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 7;

  explicit TToolbarSep(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessary::app
