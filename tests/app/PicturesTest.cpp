// The toolbar's pictures and the error box's stop sign as the screen shows them: they stand out
// on light and dark palettes, and are drawn at the pixel size of the scale this process runs at
// (the suite runs it once per QT_SCALE_FACTOR).
#include <QIconEngine>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "WindowFixture.h"
#include "app/ErrorReport.h"
#include "app/Pictures.h"

namespace tessary::app::testing {
namespace {

// ---- Colours ---------------------------------------------------------------------------------

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double Luminance(QRgb rgb) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// Luminance contrast ratio, from 1 (the same) to 21 (black on white).
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark palette as a user gives a Fusion program one: light text on dark grey.
QPalette DarkPalette(QColor window) {
  QPalette palette(window, window);
  const QColor text(230, 230, 230), disabled(127, 127, 127);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, text);
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  palette.setColor(QPalette::Base, window.darker(125));
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  return palette;
}

QPalette FusionPalette() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

struct TPaletteCase {
  const char* name;
  QPalette palette;
};

// In this order, so that the pictures switch from light to dark and back while the window is up.
const std::vector<TPaletteCase>& Palettes() {
  static const std::vector<TPaletteCase> palettes = {
      {"Fusion's light", FusionPalette()},
      {"dark grey", DarkPalette(QColor(53, 53, 53))},
      {"white", QPalette(Qt::white, Qt::white)},
      {"near black", DarkPalette(QColor(24, 24, 24))},
  };
  return palettes;
}

// Sets the application's palette for a scope, and puts the one before it back.
class TPaletteScope {
 public:
  explicit TPaletteScope(const QPalette& palette) : saved_(QApplication::palette()) {
    Apply(palette);
  }
  ~TPaletteScope() { Apply(saved_); }

 private:
  // Windows hear of the change through a posted event, and their widgets from them.
  static void Apply(const QPalette& palette) {
    QApplication::setPalette(palette);
    QCoreApplication::sendPostedEvents();
  }
  QPalette saved_;
};

// ---- A button's picture as the toolbar draws it -----------------------------------------------

struct TDrawnPicture {
  QImage shown;    // the button's place on the toolbar, in device pixels
  QImage bare;     // the same place with no picture on the button
  QImage picture;  // the picture as the button asks for it, at the screen's ratio
  qreal ratio = 1;
  // Where the toolbar drew the picture unchanged, pixel for pixel, if it did.
  std::optional<QPoint> at;
};

QImage Pixels(const QPixmap& pixmap, QImage::Format format) {
  QImage image = pixmap.toImage().convertToFormat(format);
  image.setDevicePixelRatio(1);
  return image;
}

TDrawnPicture Draw(QToolBar& bar, QToolButton& button) {
  TDrawnPicture drawn;
  const QPixmap shown = bar.grab(button.geometry());
  drawn.ratio = shown.devicePixelRatio();
  drawn.shown = Pixels(shown, QImage::Format_RGB32);
  const QIcon icon = button.icon();
  button.setIcon(QIcon());
  drawn.bare = Pixels(bar.grab(button.geometry()), QImage::Format_RGB32);
  button.setIcon(icon);
  drawn.picture = Pixels(icon.pixmap(button.iconSize(), drawn.ratio), QImage::Format_ARGB32);
  for (int y = 0; y + drawn.picture.height() <= drawn.shown.height() && !drawn.at; ++y) {
    for (int x = 0; x + drawn.picture.width() <= drawn.shown.width() && !drawn.at; ++x) {
      QImage composed = drawn.bare.copy();
      QPainter(&composed).drawImage(x, y, drawn.picture);
      if (composed == drawn.shown) drawn.at = QPoint(x, y);
    }
  }
  return drawn;
}

// The picture's outline: its opaque pixels within one screen unit of the outside. A picture reads
// when enough of its outline stands out from the toolbar behind it.
struct TOutline {
  int pixels = 0;
  int standingOut = 0;  // at 3:1 or more, the least contrast asked of graphics that must be seen
  double Share() const { return pixels ? double(standingOut) / pixels : 0; }
};

TOutline Outline(const TDrawnPicture& drawn) {
  const QImage& picture = drawn.picture;
  auto opaque = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < picture.width() && y < picture.height() &&
           qAlpha(picture.pixel(x, y)) >= 128;
  };
  const int reach = std::max(1, int(std::floor(drawn.ratio)));
  TOutline outline;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (!opaque(x, y)) continue;
      bool edge = false;
      for (int dy = -reach; dy <= reach && !edge; ++dy) {
        for (int dx = -reach; dx <= reach && !edge; ++dx) edge = !opaque(x + dx, y + dy);
      }
      if (!edge) continue;
      ++outline.pixels;
      const QPoint on = *drawn.at + QPoint(x, y);
      if (Contrast(drawn.shown.pixel(on), drawn.bare.pixel(on)) >= 3.0) ++outline.standingOut;
    }
  }
  return outline;
}

// ---- The error box's stop sign ---------------------------------------------------------------

int RedPixels(const QPixmap& pixmap) {
  const QImage image = Pixels(pixmap, QImage::Format_ARGB32);
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      red += qAlpha(p) > 200 && qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90;
    }
  }
  return red;
}

// The size the style's own stop sign has in a box, in screen units.
QSize StylesStopSignSize() {
  QStyle* style = QApplication::style();
  const int metric = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
  return style->standardIcon(QStyle::SP_MessageBoxCritical).actualSize(QSize(metric, metric));
}

// Draws a solid colour at whatever size it is asked for, as an icon theme's SVG would.
class TScalableIconEngine final : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->fillRect(rect, Qt::darkGreen);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::darkGreen);
    return pixmap;
  }
  QIconEngine* clone() const override { return new TScalableIconEngine; }
};

// A style whose stop sign can be drawn at any size.
class TScalableStopSignStyle final : public QProxyStyle {
 public:
  TScalableStopSignStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (icon == SP_MessageBoxCritical) return QIcon(new TScalableIconEngine);
    return QProxyStyle::standardIcon(icon, option, widget);
  }
};

// ---- Tests -------------------------------------------------------------------------------------

using PicturesTest = WindowTest;

// The toolbar's own buttons, without the hidden one Qt keeps for a toolbar too short for them.
std::vector<QToolButton*> Buttons(TForm1& window) {
  std::vector<QToolButton*> buttons;
  for (auto* button :
       window.Toolbar971->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (button->isVisible()) buttons.push_back(button);
  }
  return buttons;
}

TEST_F(PicturesTest, ToolbarPicturesStandOutOnLightAndDarkPalettes) {
  TForm1& window = ShowWindow();
  ASSERT_EQ(Buttons(window).size(), 9u);
  for (const TPaletteCase& palette : Palettes()) {
    SCOPED_TRACE(palette.name);
    TPaletteScope scope(palette.palette);
    for (QToolButton* button : Buttons(window)) {
      SCOPED_TRACE(button->objectName().toStdString());
      const TDrawnPicture drawn = Draw(*window.Toolbar971, *button);
      ASSERT_TRUE(drawn.at.has_value());
      // The toolbar itself takes the new palette, as the rest of the window does.
      const QRgb behind = drawn.bare.pixel(drawn.bare.width() / 2, drawn.bare.height() / 2);
      EXPECT_LT(Contrast(behind, palette.palette.color(QPalette::Window).rgb()), 1.2);
      const TOutline outline = Outline(drawn);
      ASSERT_GT(outline.pixels, 0);
      // A 1-pixel edge at a fractional scale falls across two device pixels, each a blend:
      // the light set's outlines come out at 48% there, and at 67% to 100% at whole scales.
      EXPECT_GE(outline.Share(), 0.4) << outline.standingOut << " of " << outline.pixels;
    }
  }
}

TEST_F(PicturesTest, AWindowMadeOnADarkPaletteStartsWithTheDarkPictures) {
  TPaletteScope dark(DarkPalette(QColor(53, 53, 53)));
  TForm1& window = ShowWindow();
  for (QToolButton* button : Buttons(window)) {
    SCOPED_TRACE(button->objectName().toStdString());
    const TDrawnPicture drawn = Draw(*window.Toolbar971, *button);
    ASSERT_TRUE(drawn.at.has_value());
    EXPECT_GE(Outline(drawn).Share(), 0.4);
  }
}

TEST_F(PicturesTest, ToolbarDrawsEachPictureAtTheScreensPixelSize) {
  TForm1& window = ShowWindow();
  for (const TPaletteCase& palette : {Palettes()[0], Palettes()[1]}) {
    SCOPED_TRACE(palette.name);
    TPaletteScope scope(palette.palette);
    for (QToolButton* button : Buttons(window)) {
      SCOPED_TRACE(button->objectName().toStdString());
      const TDrawnPicture drawn = Draw(*window.Toolbar971, *button);
      const QSize pixels = button->iconSize() * drawn.ratio;
      EXPECT_EQ(drawn.picture.size(), pixels);
      EXPECT_DOUBLE_EQ(button->icon().pixmap(button->iconSize(), drawn.ratio).devicePixelRatio(),
                       drawn.ratio);
      // The toolbar shows the picture pixel for pixel, not scaled on the way.
      EXPECT_TRUE(drawn.at.has_value());
#ifdef Q_OS_WIN
      // PNG files there: one drawn at this very size, not another one scaled down.
      EXPECT_TRUE(button->icon().availableSizes().contains(pixels));
#endif
    }
  }
}

TEST_F(PicturesTest, TheErrorBoxShowsItsStopSignAtTheScreensPixelSize) {
  const QSize size = StylesStopSignSize();
  struct TSeen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPixmap built, shown;
    qreal ratio = 0;
  } seen;
  SetModalHook([&](QDialog& dialog) {
    auto& box = static_cast<QMessageBox&>(dialog);
    seen.icon = box.icon();
    seen.built = box.iconPixmap();
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    seen.shown = box.iconPixmap();
    seen.ratio = box.devicePixelRatio();
    box.hide();
    return int(QDialog::Accepted);
  });
  ReportError("Cannot open file /texts/notes.fxt");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  ASSERT_GT(seen.ratio, 0);
  for (const QPixmap& pixmap : {seen.built, seen.shown}) {
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), seen.ratio);
    EXPECT_EQ(pixmap.size(), size * seen.ratio);
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(size));
    // What the end-to-end scenarios look for on screen: a stop sign, red.
    EXPECT_GT(RedPixels(pixmap), pixmap.width() * pixmap.height() / 4);
  }
}

TEST_F(PicturesTest, TheStopSignIsTheStylesOwnWhereTheStyleDrawsItSharp) {
  TScalableStopSignStyle scalable;
  QWidget box;
  const qreal ratio = box.devicePixelRatio();
  const QSize size = StylesStopSignSize();
  // Qt's own is a 32-pixel bitmap: sharp only at scale 1.
  const QPixmap styles =
      QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size, ratio);
  const QPixmap fusion = StopSignPixmap(box);
  EXPECT_EQ(fusion.size(), size * ratio);
  EXPECT_EQ(fusion.toImage() == styles.toImage(), styles.size() == size * ratio);

  // A style that can draw its sign at any size (an icon theme's) is followed.
  box.setStyle(&scalable);
  const QImage themed = StopSignPixmap(box).toImage();
  const int metric = scalable.pixelMetric(QStyle::PM_MessageBoxIconSize);
  EXPECT_EQ(themed.size(), QSize(metric, metric) * ratio);
  EXPECT_EQ(themed.pixelColor(themed.width() / 2, themed.height() / 2), QColor(Qt::darkGreen));
}

}  // namespace
}  // namespace tessary::app::testing
