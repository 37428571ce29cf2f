// The editor widget: painting, scroll bars, mouse, drag-and-drop, repainting.
#include <QDrag>
#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <climits>
#include <cmath>

#include "WindowFixture.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

// ---- The widget -------------------------------------------------------------------------------

class SynMemoTest : public WindowTest {
 protected:
  TSynMemo& Memo() { return *window_->text_; }
  QPoint CellEdge(int ch, int line) {
    return (Memo().PointOf({ch, line}) + QPointF(1, Memo().LineHeight() / 2)).toPoint();
  }
  // The whole pixels of a cell, inside its fractional edges.
  QRect Cell(int ch, int line) {
    const QPointF corner = Memo().PointOf({ch, line});
    const int left = int(std::ceil(corner.x()));
    const int right = int(std::floor(corner.x() + Memo().CharAdvance()));
    return QRect(left, int(corner.y()), right - left, Memo().LineHeight());
  }
  QImage Grab() { return Memo().viewport()->grab().toImage(); }
  // Whether any pixel of the character cell differs from the background.
  bool CellInked(const QImage& image, int ch, int line) {
    const QRect cell = Cell(ch, line);
    const QRgb background = Memo().palette().color(QPalette::Base).rgb();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        if (image.pixel(x, y) != background) return true;
      }
    }
    return false;
  }
};

TEST_F(SynMemoTest, TabsShowAsBlanksToTheNextStop) {
  ShowWindow();
  Model().SetText("[\tx\r\n");
  Model().SetCaretXY({1, 2});
  const QImage image = Grab();
  EXPECT_TRUE(CellInked(image, 1, 1));
  // The tab covers display columns 2 to 8; the x stands in column 9, which is character 3.
  const qreal left = Memo().PointOf({1, 1}).x();
  EXPECT_DOUBLE_EQ(Memo().PointOf({3, 1}).x() - left, 8 * Memo().CharAdvance());
  for (int column = 2; column <= 8; ++column) {
    const qreal x0 = left + (column - 1) * Memo().CharAdvance();
    bool inked = false;
    // A neighbour's glyph may reach a pixel into the cell: look at its inner columns.
    for (int y = 0; y < Memo().LineHeight(); ++y) {
      for (int x = int(std::ceil(x0)) + 1; x < int(x0 + Memo().CharAdvance()) - 1; ++x) {
        inked |= qGray(image.pixel(x, y)) < 160;
      }
    }
    EXPECT_FALSE(inked) << column;
  }
  EXPECT_TRUE(CellInked(image, 3, 1));
}

// The tab stops belong to the model: a width set on it after the view was made is the one the
// view draws and hit-tests by, as the model's own caret moves use it.
TEST_F(SynMemoTest, TheViewFollowsTheModelsTabWidth) {
  ShowWindow();
  Model().SetText("[\tx\r\n");
  const qreal left = Memo().PointOf({1, 1}).x();
  Model().SetTabWidth(4);
  EXPECT_DOUBLE_EQ(Memo().PointOf({3, 1}).x() - left, 4 * Memo().CharAdvance());
  EXPECT_EQ(Model().CharToDisplayColumn(1, 3), 5);
  const QPointF onX = Memo().PointOf({3, 1}) + QPointF(0.25 * Memo().CharAdvance(), 1);
  EXPECT_EQ(Memo().PositionAt(onX), (editor::TBufferCoord{3, 1}));
  EXPECT_TRUE(CellInked(Grab(), 3, 1));
}

TEST_F(SynMemoTest, SelectionIsPaintedInEveryMode) {
  ShowWindow();
  Model().SetText("[abcdef\r\nghijkl\r\n");
  const QRgb highlight = Memo().palette().color(QPalette::Highlight).rgb();
  // Whether the band reaches into a cell: glyphs may cover any one pixel of it (an ascender at
  // its top left), but never in the highlight's own colour.
  auto highlighted = [&](const QImage& image, int ch, int line) {
    const QRect cell = Cell(ch, line);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        if (image.pixel(x, y) == highlight) return true;
      }
    }
    return false;
  };
  Model().SetSelectionMode(editor::smColumn);
  Model().SetSelection({3, 1}, {5, 2});
  QImage image = Grab();
  EXPECT_FALSE(highlighted(image, 2, 1));
  EXPECT_TRUE(highlighted(image, 3, 1));
  EXPECT_TRUE(highlighted(image, 4, 2));
  EXPECT_FALSE(highlighted(image, 5, 2));

  Model().SetSelectionMode(editor::smNormal);
  Model().SetSelection({3, 1}, {2, 2});
  image = Grab();
  EXPECT_TRUE(highlighted(image, 6, 1));
  EXPECT_TRUE(highlighted(image, 1, 2));
  EXPECT_FALSE(highlighted(image, 3, 2));

  Model().SetSelectionMode(editor::smLine);
  Model().SetSelection({3, 2}, {4, 2});
  image = Grab();
  EXPECT_FALSE(highlighted(image, 1, 1));
  EXPECT_TRUE(highlighted(image, 1, 2));
  EXPECT_TRUE(highlighted(image, 6, 2));
  Model().SetSelectionMode(editor::smNormal);
}

TEST_F(SynMemoTest, CaretIsALineInInsertModeAndABlockInOverwrite) {
  ShowWindow();
  Model().SetText("[\r\n");
  Model().SetCaretXY({3, 1});
  auto inkedColumns = [&] {
    const QImage image = Grab();
    const QPointF corner = Memo().PointOf({3, 1});
    int columns = 0;
    for (int x = int(corner.x()) - 2; x < int(corner.x() + Memo().CharAdvance()) + 3; ++x) {
      columns += image.pixel(x, int(corner.y()) + Memo().LineHeight() / 2) !=
                 Memo().palette().color(QPalette::Base).rgb();
    }
    return columns;
  };
  ASSERT_TRUE(Memo().CaretShown());
  const int insert = inkedColumns();
  Key(Qt::Key_Insert);
  const int overwrite = inkedColumns();
  EXPECT_GE(insert, 1);
  EXPECT_LT(insert, 4);
  EXPECT_NEAR(overwrite, Memo().CharAdvance(), 1);
  Key(Qt::Key_Insert);
}

TEST_F(SynMemoTest, ScrollBarsCountLinesAndColumns) {
  ShowWindow();
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += "line\r\n";
  Model().SetText(text);
  QScrollBar* vertical = Memo().verticalScrollBar();
  QScrollBar* horizontal = Memo().horizontalScrollBar();
  const int page = Model().LinesInWindow();
  // The last line may come to the bottom of the view, no further.
  EXPECT_EQ(vertical->maximum(), Model().Document().LineCount() - page + 1);
  EXPECT_EQ(vertical->pageStep(), page);
  // Sideways the view reaches as far as the caret may stand.
  EXPECT_EQ(horizontal->maximum() + Model().CharsInWindow() - 1, 1024);

  vertical->setValue(40);
  EXPECT_EQ(Model().TopLine(), 40);
  horizontal->setValue(20);
  EXPECT_EQ(Model().LeftChar(), 20);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(vertical->value(), 1);
  EXPECT_EQ(horizontal->value(), 1);
}

TEST_F(SynMemoTest, ScrollHintWhileTheBoxIsDragged) {
  ShowWindow();
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += "line\r\n";
  Model().SetText(text);
  QScrollBar* vertical = Memo().verticalScrollBar();
  vertical->setSliderDown(true);
  vertical->setSliderPosition(30);
  EXPECT_EQ(Memo().ScrollHint(), QString("30 - %1").arg(30 + Model().LinesInWindow()));
  vertical->setSliderDown(false);
  EXPECT_TRUE(Memo().ScrollHint().isEmpty());
}

TEST_F(SynMemoTest, ScrollHintAtTheEndOfALongDocumentInATallWindow) {
  // The hint's place is the bar's height times the line, which passes two billion here.
  TForm1& window = ShowWindow();
  window.resize(window.width(), 4000);
  constexpr int kLines = 600000;
  std::string text = "[";
  text.reserve(3 * kLines + 1);
  for (int i = 0; i < kLines; ++i) text += "a\r\n";
  Model().SetText(text);
  QScrollBar* vertical = Memo().verticalScrollBar();
  ASSERT_GT(qint64(vertical->height()) * vertical->maximum(), qint64(INT_MAX));
  vertical->setSliderDown(true);
  vertical->setSliderPosition(vertical->maximum());
  EXPECT_TRUE(Memo().ScrollHint().startsWith(QString::number(vertical->maximum()) + " - "));
  vertical->setSliderDown(false);
}

TEST_F(SynMemoTest, WheelScrollsTheView) {
  ShowWindow();
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += "line\r\n";
  Model().SetText(text);
  QWheelEvent wheel(QPointF(10, 10), Memo().viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Memo().viewport(), &wheel);
  EXPECT_EQ(Model().TopLine(), 1 + QApplication::wheelScrollLines());
}

TEST_F(SynMemoTest, MousePlacesTheCaretAndSelects) {
  ShowWindow();
  Model().SetText("[abc\r\n\tx\r\nlast\r\n");
  QWidget* view = Memo().viewport();
  // Beyond the end of a line.
  QTest::mouseClick(view, Qt::LeftButton, {}, CellEdge(9, 1));
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{9, 1}));
  // Inside a tab: the nearer edge.
  const QPointF lineTwo = Memo().PointOf({1, 2});
  const qreal advance = Memo().CharAdvance();
  QTest::mouseClick(view, Qt::LeftButton, {}, (lineTwo + QPointF(2 * advance, 1)).toPoint());
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{1, 2}));
  QTest::mouseClick(view, Qt::LeftButton, {}, (lineTwo + QPointF(7 * advance, 1)).toPoint());
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{2, 2}));
  // Below the last line: the last line.
  QTest::mouseClick(view, Qt::LeftButton, {}, CellEdge(2, 10));
  EXPECT_EQ(Model().CaretXY().Line, 3);

  QTest::mouseClick(view, Qt::LeftButton, {}, CellEdge(2, 1));
  QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, CellEdge(3, 3));
  EXPECT_EQ(Model().SelText(), "abc\r\n\tx\r\nla");

  QTest::mouseClick(view, Qt::LeftButton, {}, CellEdge(6, 3));
  EXPECT_FALSE(Model().SelAvail());
  QTest::mousePress(view, Qt::LeftButton, {}, CellEdge(1, 3));
  QTest::mouseMove(view, CellEdge(4, 3));
  QMouseEvent move(QEvent::MouseMove, CellEdge(4, 3), view->mapToGlobal(CellEdge(4, 3)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, CellEdge(4, 3));
  EXPECT_EQ(Model().SelText(), "las");
}

TEST_F(SynMemoTest, DroppingTheSelectionMovesOrCopiesIt) {
  ShowWindow();
  QWidget* view = Memo().viewport();
  auto drop = [&](TBufferCoord target, Qt::KeyboardModifiers modifiers) {
    std::unique_ptr<QMimeData> data(Memo().CreateDragData());
    const QPointF point = CellEdge(target.Char, target.Line);
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction | Qt::CopyAction, data.get(),
                          Qt::LeftButton, modifiers);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(point, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton,
                         modifiers);
    QApplication::sendEvent(view, &dropEvent);
    EXPECT_TRUE(dropEvent.isAccepted());
  };
  Model().SetText("[abc def\r\n");
  Model().SetSelection({2, 1}, {5, 1});
  drop({9, 1}, Qt::NoModifier);
  EXPECT_EQ(Lines(), "[ defabc");
  EXPECT_EQ(Model().SelText(), "abc");
  Model().ExecuteCommand(editor::ecUndo);
  EXPECT_EQ(Lines(), "[abc def");

  Model().SetSelection({2, 1}, {5, 1});
  drop({9, 1}, Qt::ControlModifier);
  EXPECT_EQ(Lines(), "[abc defabc");

  // Text from anywhere else is not the editor's to take.
  QMimeData foreign;
  foreign.setText("outside");
  QDragEnterEvent enter(CellEdge(1, 1), Qt::CopyAction, &foreign, Qt::LeftButton, {});
  QApplication::sendEvent(view, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(SynMemoTest, TypingRepaintsOnlyItsLine) {
  ShowWindow();
  std::string text = "[";
  for (int i = 0; i < 30; ++i) text += "line\r\n";
  Model().SetText(text);
  Model().SetCaretXY({2, 5});
  QApplication::processEvents();

  struct TRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } recorder;
  Memo().viewport()->installEventFilter(&recorder);
  Key(Qt::Key_Q);
  QApplication::processEvents();
  Memo().viewport()->removeEventFilter(&recorder);
  ASSERT_FALSE(recorder.painted.isEmpty());
  const QRect bounds = recorder.painted.boundingRect();
  EXPECT_EQ(bounds.top(), 4 * Memo().LineHeight());
  EXPECT_EQ(bounds.height(), Memo().LineHeight());
}

TEST_F(SynMemoTest, TheTextFontIsFixedPitchWhateverTheSystemHas) {
  // Courier New resolves to its metric twin here and is kept; a face the system lacks, or a
  // proportional one, gives way to the platform's fixed font at the same size.
  ShowWindow();
  EXPECT_TRUE(IsFixedPitch(Memo().TextFont()));
  EXPECT_EQ(QFontInfo(Memo().TextFont()).family(), "Liberation Mono");
  // Proportional faces as this system resolves them (Qt for Windows in the window tests knows
  // other faces than fontconfig does).
  QStringList proportional;
  for (const QString& family :
       QStringList{"DejaVu Sans", "Liberation Sans", "Tahoma", "No Such Face Anywhere"} +
           QFontDatabase::families()) {
    if (!IsFixedPitch(QFont(family, 10)) && !proportional.contains(family))
      proportional.append(family);
    if (proportional.size() == 2) break;
  }
  if (proportional.isEmpty()) GTEST_SKIP() << "no proportional face on this system";
  for (const QString& family : proportional) {
    SCOPED_TRACE(family.toStdString());
    const QFont wanted(family, 10);
    const QFont font = FixedPitchFont(wanted);
    EXPECT_TRUE(IsFixedPitch(font));
    EXPECT_EQ(font.pointSizeF(), 10);
    // The editor lays its cells out in it.
    Memo().SetTextFont(font);
    EXPECT_NEAR(Memo().CharAdvance(), QFontMetricsF(font).horizontalAdvance(QLatin1Char('W')),
                1e-9);
  }
}

}  // namespace
}  // namespace tessary::app::testing
