// The program's pictures: SVG files on Linux, PNG files rendered from the same SVG files on
// Windows (scripts/render_icons.sh), whose Qt is built here without its SVG module.
#include "app/Pictures.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace tessary::app {

namespace {

// A picture by its resource path without the extension. On Windows each size it can be asked
// for has a file of its own, so no size is drawn by scaling another.
QIcon Picture(const QString& path, std::initializer_list<int> sizes) {
#ifdef Q_OS_WIN
  QIcon icon;
  for (int size : sizes) {
    icon.addFile(QStringLiteral("%1-%2.png").arg(path).arg(size), QSize(size, size));
  }
  return icon;
#else
  (void)sizes;
  return QIcon(path + QStringLiteral(".svg"));
#endif
}

// The toolbar draws 16-pixel pictures: these are 16 at the screen scales 1, 1.25, 1.5, 1.75, 2
// and 3.
constexpr std::initializer_list<int> kToolbarSizes = {16, 20, 24, 28, 32, 48};

// Two drawings of one picture, one for light palettes and one for dark. Which one is drawn is
// decided at each drawing, from the application's palette then: widgets repaint when the
// palette changes, so nothing has to be told to switch.
class TPaletteIconEngine final : public QIconEngine {
 public:
  TPaletteIconEngine(QIcon light, QIcon dark) : light_(std::move(light)), dark_(std::move(dark)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Current().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Current().pixmap(size, 1.0, mode, state);
  }

  // QIcon asks in device pixels; the drawing is made at exactly that many, and QIcon gives it
  // the screen's ratio.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal /*scale*/) override {
    return Current().pixmap(size, 1.0, mode, state);
  }

  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Current().actualSize(size, mode, state);
  }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Current().availableSizes(mode, state);
  }

  bool isNull() override { return light_.isNull() || dark_.isNull(); }

  QString key() const override { return QStringLiteral("tessary-palette"); }

  QIconEngine* clone() const override { return new TPaletteIconEngine(light_, dark_); }

 private:
  const QIcon& Current() const {
    return IsDarkPalette(QGuiApplication::palette()) ? dark_ : light_;
  }

  QIcon light_;
  QIcon dark_;
};

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
  // Below a relative luminance of 0.179, white stands out from a colour more than black does.
  const QColor window = palette.color(QPalette::Window).toRgb();
  auto linear = [](float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  const float luminance = 0.2126f * linear(window.redF()) + 0.7152f * linear(window.greenF()) +
                          0.0722f * linear(window.blueF());
  return luminance < 0.179f;
}

QIcon ToolbarPicture(const char* name) {
  const QString file = QLatin1String(name);
  return QIcon(
      new TPaletteIconEngine(Picture(QStringLiteral(":/toolbar/") + file, kToolbarSizes),
                             Picture(QStringLiteral(":/toolbar/dark/") + file, kToolbarSizes)));
}

QIcon ProgramPicture() {
  return Picture(QStringLiteral(":/identity/tessary"), {16, 24, 32, 48, 64});
}

QPixmap StopSignPixmap(const QWidget& box) {
  const QStyle* style = box.style();
  const int metric = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
  const QIcon styles = style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box);
  // The size Qt's own box shows the style's picture at: its own size, at most the metric.
  const QSize size =
      styles.isNull() ? QSize(metric, metric) : styles.actualSize(QSize(metric, metric));
  const qreal ratio = box.devicePixelRatio();
  if (!styles.isNull()) {
    QPixmap pixmap = styles.pixmap(size, ratio);
    if (pixmap.size() == size * ratio) return pixmap;
  }
  // 32 pixels at the screen scales 1, 1.25, 1.5, 1.75 and 2, and a style's 48 at 2.
  return Picture(QStringLiteral(":/dialogs/stop"), {32, 40, 48, 56, 64, 96}).pixmap(size, ratio);
}

}  // namespace tessary::app
