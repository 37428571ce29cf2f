// The editor's cells on screen: a real fixed-pitch font with a fractional advance, at the scale
// this process runs at (the suite runs it once per QT_SCALE_FACTOR). Text, selection, caret and
// mouse must agree to the device pixel, however far along the line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <map>
#include <string>

#include "app/SynMemo.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";

// The font straight from its file, so the test does not hang on what fontconfig would choose.
QString MonoFamily() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
  }();
  return family;
}

QFont MonoFont(qreal pointSize) {
  QFont font(MonoFamily());
  font.setPointSizeF(pointSize);
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setKerning(false);
#ifdef Q_OS_WIN
  // FreeType hints fully there unless told otherwise, which rounds every advance to a pixel.
  font.setHintingPreference(QFont::PreferNoHinting);
#endif
  return font;
}

struct TCase {
  qreal pointSize;
  int leftChar;        // the view's first column
  const char* prefix;  // bytes before the M's, a tab among them in some cases
  int lineLength;      // the line goes on with '.' up to this many bytes
};

std::string Describe(const TCase& c) {
  return "size " + std::to_string(c.pointSize) + " left " + std::to_string(c.leftChar) +
         " prefix \"" + c.prefix + "\" length " + std::to_string(c.lineLength);
}

// Sizes whose advance is fractional; a view scrolled sideways on a line far wider than it; a
// tab before the columns looked at.
const TCase kCases[] = {
    {10, 1, "", 80},    {9, 1, "", 80},           {12, 1, "ab\t", 80},
    {13, 41, "", 5000}, {10, 52, "\t\t", 200000},
};

class PixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (MonoFamily().isEmpty()) GTEST_SKIP() << "no " << kFontFile << " (fonts-liberation)";
  }

  // Puts an M in every even display column from 56 to 74 of line 1, a blank in the others, so
  // each glyph's ink stands apart.
  void Show(const TCase& c) {
    memo_ = std::make_unique<TSynMemo>();
    memo_->SetTextFont(MonoFont(c.pointSize));
    const qreal advance = memo_->CharAdvance();
    // Wide enough for display columns up to 80 of the view's first 82.
    memo_->resize(int(82 * advance) + 40, 6 * memo_->LineHeight());
    memo_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(memo_.get()));
    prefix_ = std::string(c.prefix);
    // The prefix fills display columns up to prefixColumns_.
    editor::TColumnRule rule(memo_->Model().TabWidth());
    prefixColumns_ = rule.DisplayColumn(prefix_, int(prefix_.size()) + 1) - 1;
    std::string line = prefix_;
    for (int column = prefixColumns_ + 1; int(line.size()) < c.lineLength; ++column) {
      line += column > 75 ? '.' : column >= 56 && column % 2 == 0 ? 'M' : ' ';
    }
    memo_->Model().SetText(line + "\r\n");
    memo_->Model().SetOptions(memo_->Model().Options() & ~editor::eoDragDropEditing);
    memo_->Model().SetLeftChar(c.leftChar);
    ASSERT_EQ(memo_->Model().LeftChar(), c.leftChar);
    ratio_ = memo_->viewport()->devicePixelRatioF();
  }

  // The buffer column shown at display column `column` of line 1.
  int CharOf(int column) const { return column - prefixColumns_ + int(prefix_.size()); }
  // Where display column `column` begins, in device pixels: the font's own advance from the
  // view's first column, measured here and not taken from the widget.
  qreal Edge(int column) const {
    const qreal advance = QFontMetricsF(memo_->TextFont()).horizontalAdvance(QLatin1Char('M'));
    return (memo_->ColumnX(memo_->Model().LeftChar()) +
            (column - memo_->Model().LeftChar()) * advance) *
           ratio_;
  }
  QImage Grab() { return memo_->viewport()->grab().toImage(); }

  void Click(qreal deviceX, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(deviceX / ratio_, memo_->LineHeight() / 2.0);
    QWidget* view = memo_->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(view, &release);
  }

  std::unique_ptr<TSynMemo> memo_;
  std::string prefix_;
  int prefixColumns_ = 0;
  qreal ratio_ = 1;
};

TEST_F(PixelsTest, RunsAtTheScaleAsked) {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  Show(kCases[0]);
  EXPECT_DOUBLE_EQ(ratio_, scale.isEmpty() ? 1.0 : scale.toDouble());
}

TEST_F(PixelsTest, TheFontsAdvanceIsFractional) {
  for (const TCase& c : kCases) {
    const qreal advance = QFontMetricsF(MonoFont(c.pointSize)).horizontalAdvance(QLatin1Char('M'));
    EXPECT_GT(std::abs(advance - std::round(advance)), 0.05) << Describe(c) << " " << advance;
  }
}

TEST_F(PixelsTest, SelectionEdgesFallWhereTheGlyphsOfItsColumnsMeet) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Describe(c));
    Show(c);
    memo_->clearFocus();  // no caret drawn across the edges
    memo_->Model().SetSelection({CharOf(60), 1}, {CharOf(70), 1});
    const QImage image = Grab();
    const QRgb highlight = memo_->palette().color(QPalette::Highlight).rgb();

    // The band's edges, on the line's top row of pixels, which no glyph reaches.
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, 0) == highlight) {
        if (left < 0) left = x;
        right = x + 1;
      }
    }
    ASSERT_GE(left, 0);
    EXPECT_NEAR(left, Edge(60), 0.5 + 1e-6);
    EXPECT_NEAR(right, Edge(70), 0.5 + 1e-6);

    // Ink: dark on the background, light on the highlight. Every inked pixel lies in the cell
    // of an M (within the pixel a glyph's edge may blur into), and every M has ink.
    const int rows = int(memo_->LineHeight() * ratio_);
    std::map<int, int> inkPerColumn;
    for (int y = 0; y < rows; ++y) {
      for (int x = std::max(0, int(Edge(55))); x < std::min<qreal>(image.width(), Edge(76)); ++x) {
        const QRgb pixel = image.pixel(x, y);
        const bool inBand = x >= left && x < right;
        const bool ink = inBand ? pixel != highlight && qGray(pixel) > 160 : qGray(pixel) < 160;
        if (!ink) continue;
        int cell = 0;
        for (int column = 56; column <= 74; column += 2) {
          if (x >= Edge(column) - 1 && x < Edge(column + 1) + 1) cell = column;
        }
        ASSERT_NE(cell, 0) << "ink outside the M's cells at x " << x << " y " << y
                           << (inBand ? " (selected)" : "");
        ++inkPerColumn[cell];
      }
    }
    for (int column = 56; column <= 74; column += 2) {
      if (Edge(column) >= 0 && Edge(column + 1) <= image.width()) {
        EXPECT_GT(inkPerColumn[column], 0) << "no M in column " << column;
      }
    }
  }
}

TEST_F(PixelsTest, CaretStandsAtItsColumnsLeftEdge) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Describe(c));
    Show(c);
    memo_->activateWindow();
    memo_->setFocus();
    memo_->Model().SetCaretXY({CharOf(66), 1});
    ASSERT_TRUE(memo_->CaretShown());
    // The caret is drawn in inverted colours.
    const QImage with = Grab();
    memo_->clearFocus();
    const QImage without = Grab();
    const int y = int(memo_->LineHeight() * ratio_ * 0.8);
    int first = -1;
    for (int x = 0; x < with.width() && first < 0; ++x) {
      if (with.pixel(x, y) != without.pixel(x, y)) first = x;
    }
    EXPECT_NEAR(first, Edge(66), 0.5 + 1e-6);
  }
}

TEST_F(PixelsTest, AClickPutsTheCaretAtTheNearestCellEdge) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(Describe(c));
    Show(c);
    for (int column : {std::max(c.leftChar, prefixColumns_ + 1), 60, 66, 70, c.leftChar + 35}) {
      const qreal begin = Edge(column), end = Edge(column + 1), middle = (begin + end) / 2;
      struct TPoint {
        const char* what;
        qreal x;
        int expected;
      };
      const TPoint points[] = {
          {"middle pixel", std::floor(middle), column},
          {"first pixel", std::ceil(begin), column},
          {"last pixel", std::ceil(end) - 1, column + 1},
      };
      for (const TPoint& p : points) {
        Click(p.x);
        EXPECT_EQ(memo_->Model().CaretXY(), (TBufferCoord{CharOf(p.expected), 1}))
            << p.what << " of column " << column;
      }
    }
    // Shift+click extends from the caret, by the same rule.
    Click(std::floor((Edge(60) + Edge(61)) / 2));
    Click(std::floor((Edge(70) + Edge(71)) / 2), Qt::ShiftModifier);
    EXPECT_EQ(memo_->Model().SelText(), "M M M M M ");
  }
}

TEST_F(PixelsTest, ClicksFarRightStopAtTheCaretsLimit) {
  Show({10, 1, "", 3000});
  memo_->Model().SetLeftChar(1010);
  Click(Edge(1030));
  EXPECT_EQ(memo_->Model().CaretXY(), (TBufferCoord{1024, 1}));
}

}  // namespace
}  // namespace tessary::app::testing
