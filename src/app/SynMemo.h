// The editor widget: paints a TSynEditModel in a fixed-pitch font and turns keys, mouse and
// drag-and-drop into model operations.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

class QMimeData;

#include "AccessibleText.h"
#include "QtClipboard.h"
#include "SynEditModel.h"

namespace tessary::app {

class TSynMemo : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // The MIME type of a selection dragged inside the editor; nothing else offers or takes it.
  static constexpr const char* kDragMimeType = "application/x-tessary-editor-block";

  explicit TSynMemo(QWidget* parent = nullptr);
  ~TSynMemo() override;

  editor::TSynEditModel& Model() { return model_; }
  const editor::TSynEditModel& Model() const { return model_; }
  // The code page the text is shown, typed, searched and exchanged in; the program sets the
  // system's once at start-up (Windows-1252 until then).
  void SetCodePage(const editor::TCodePage& page);

  // Runs one editor command as its key would.
  void ExecuteCommand(editor::TSynEditorCommand command, char ch = 0);

  // The font the text is drawn in; every cell is one advance of it wide.
  const QFont& TextFont() const { return textFont_; }
  void SetTextFont(const QFont& font);
  // The width of a character cell in the viewport's coordinates, fractional as the font's own
  // advance: cells are placed at multiples of it, never at a rounded width.
  qreal CharAdvance() const { return advance_; }
  int LineHeight() const { return lineHeight_; }
  // The x of the left edge of a display column's cell in the viewport, with the view's current
  // horizontal position. The one place where columns become pixels: text, caret, selection and
  // hit-testing all go through it.
  qreal ColumnX(int displayColumn) const;
  // The buffer position under a point of the viewport (the nearest character boundary; a point
  // exactly half-way goes to the left one).
  editor::TBufferCoord PositionAt(QPointF viewportPoint) const;
  // The viewport point of the top-left corner of a position's character cell.
  QPointF PointOf(editor::TBufferCoord pos) const;
  // The text the scroll hint shows while the vertical scroll box is dragged ("" when none).
  QString ScrollHint() const { return scrollHint_; }
  // The caret's current blink phase (for tests of drawing and blinking).
  bool CaretShown() const { return caretShown_; }
  // The text as screen readers are offered it.
  const TAccessibleText& AccessibleText() const { return accessibleText_; }
  // The data a drag of the selection carries: a token naming this editor, not the text, since
  // the model moves the text itself when the drop lands here.
  QMimeData* CreateDragData() const;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void timerEvent(QTimerEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  void HandleKey(QKeyEvent& event);
  void ModelChanged(const editor::TSynChange& change);
  void UpdateScrollBars();
  void UpdateWindowSize();
  void UpdateRows(int firstLine, int lastLine);
  void UpdateCaretRow();
  void RestartBlink();
  void ShowScrollHint(int topLine);
  void PaintLine(QPainter& painter, int line, int y, int width);
  void DrawCells(QPainter& painter, qreal baseline, const QString& shown) const;
  // x rounded to the nearest device pixel, so filled edges are sharp and fall where cells meet.
  qreal Snap(qreal x) const;
  QRectF CaretBox() const;
  QRect CaretRect() const { return CaretBox().toAlignedRect(); }
  QRectF DropCaretBox() const;
  QRect DropCaretRect() const { return DropCaretBox().toAlignedRect(); }
  int DisplayColumnOf(editor::TBufferCoord pos) const;
  void StartDrag();
  bool IsOwnDrag(const QMimeData* data) const;

  editor::TSynEditModel model_;
  TQtClipboard clipboard_;
  TAccessibleText accessibleText_{model_, *this};
  QFont textFont_;
  QRawFont rawFont_;
  qreal advance_ = 8;
  int lineHeight_ = 15;
  int fontAscent_ = 12;

  bool syncingScrollBars_ = false;
  QString scrollHint_;

  // Lines the painted selection covered, so a change repaints what it leaves as well.
  int paintedSelFirst_ = 0;
  int paintedSelLast_ = 0;
  editor::TBufferCoord paintedCaret_{};

  QBasicTimer blinkTimer_;
  bool caretShown_ = true;

  enum class TMouseState { Idle, Selecting, MaybeDrag, Dragging };
  TMouseState mouseState_ = TMouseState::Idle;
  QPoint pressPoint_;
  QBasicTimer autoScrollTimer_;
  QPoint lastMousePoint_;
  bool dropCaretShown_ = false;
  editor::TBufferCoord dropCaret_{};
};

}  // namespace tessary::app
