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
#include <optional>
#include <string>

class QMimeData;

#include "app/AccessibleText.h"
#include "app/QtClipboard.h"
#include "editor/SynEditModel.h"

namespace tessary::app {

// True when the font as the system resolves it gives every character one width: the narrow,
// the wide and the space advance alike.
bool IsFixedPitch(const QFont& font);
// The font asked for when the system resolves it to a fixed-pitch face; otherwise the
// platform's own fixed font at the same size, so that a system without the named face (no
// Courier New, no substitute) never lays the text out in a proportional one.
QFont FixedPitchFont(const QFont& wanted);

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
  // Where a selection made by mouse or keyboard is offered to other programs, and where the
  // middle button pastes from: the system's PRIMARY selection unless a test puts its own
  // (nullptr: the system's again). Not owned.
  void SetPrimarySelection(TPrimarySelection* selection);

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
  // Types text from a key or the input method, all of it or, with the system's beep, none.
  void TypeText(const QString& text);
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
  // Offers the selection as PRIMARY, unless nothing is selected or PRIMARY holds this editor's
  // offer already (which reads the selection whenever it is asked, so one offer lasts).
  void OfferSelection();
  // Gives PRIMARY up when it holds this editor's offer and the selection is gone.
  void WithdrawSelection();
  bool OffersSelection() const;
  // PRIMARY's text as bytes of the editor's code page; nothing when it holds no text.
  std::optional<std::string> PrimaryText() const;
  // The middle button: PRIMARY's text goes in at pos, where the caret moves first.
  void PastePrimary(editor::TBufferCoord pos);

  editor::TSynEditModel model_;
  TQtClipboard clipboard_;
  TPrimarySelection systemPrimary_;
  TPrimarySelection* primary_ = &systemPrimary_;
  // PRIMARY may hold this editor's offer: set when it is made, cleared when withdrawn.
  bool offered_ = false;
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
