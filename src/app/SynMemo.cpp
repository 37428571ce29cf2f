// The editor widget: paints the visible part of a TSynEditModel and feeds it keys and mouse.
#include "app/SynMemo.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "app/ClipboardMimeData.h"
#include "app/ErrorReport.h"
#include "app/IncomingText.h"
#include "app/KeyMapping.h"
#include "editor/CodePage.h"
#include "editor/Keystrokes.h"

namespace tessary::app {

using editor::TBufferCoord;
using editor::TSynChange;
using editor::TSynEditModel;

namespace {

// Text keeps a little distance from the left border, as there is no gutter to do it.
constexpr int kTextMargin = 2;

// Bytes with no visible glyph are drawn as an empty box in their cell.
bool IsInvisible(char32_t c) {
  // The control characters, and the private-use ones that stand for bytes a code page leaves
  // undefined: no font draws them as anything a reader could tell apart.
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xE000 && c <= 0xF8FF);
}

QFont EditorFont() {
  QFont font(QStringLiteral("Courier New"), 10);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return FixedPitchFont(font);
}

// Identifies this process's editor as the source of a drag, so a drop only ever moves text
// within the editor it came from.
QByteArray DragToken(const void* editor) {
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(editor), 16);
}

}  // namespace

bool IsFixedPitch(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
  return narrow > 0 && narrow == metrics.horizontalAdvance(QLatin1Char('W')) &&
         narrow == metrics.horizontalAdvance(QLatin1Char(' ')) &&
         narrow == metrics.horizontalAdvance(QLatin1Char('['));
}

QFont FixedPitchFont(const QFont& wanted) {
  const auto sized = [&](QFont font) {
    if (wanted.pointSizeF() > 0) font.setPointSizeF(wanted.pointSizeF());
    font.setFixedPitch(true);
    font.setKerning(false);
    // A glyph borrowed from another face could have another width and shift the columns.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
  };
  QFont font = sized(wanted);
  if (IsFixedPitch(font)) return font;
  // The platform's fixed font first; Windows names Courier New for it, which may be missing
  // just as well, so then the faces of the system that say they are fixed-pitch, the usual
  // ones before the rest.
  std::vector<QFont> candidates{sized(QFontDatabase::systemFont(QFontDatabase::FixedFont))};
  const QStringList families = QFontDatabase::families();
  for (const char* usual : {"Consolas", "Lucida Console", "Liberation Mono", "DejaVu Sans Mono",
                            "Noto Mono", "Courier"}) {
    if (families.contains(QLatin1String(usual))) candidates.push_back(sized(QFont(usual)));
  }
  for (const QString& family : families) {
    if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
      candidates.push_back(sized(QFont(family)));
  }
  for (const QFont& candidate : candidates)
    if (IsFixedPitch(candidate)) return candidate;
  // Nothing the system has is fixed-pitch: the platform's fixed font is the nearest thing.
  return candidates.front();
}

TSynMemo::TSynMemo(QWidget* parent) : QAbstractScrollArea(parent), clipboard_(model_) {
  setFocusPolicy(Qt::WheelFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setContextMenuPolicy(Qt::NoContextMenu);
  viewport()->setContextMenuPolicy(Qt::NoContextMenu);
  // A scroll bar brings its own scroll menu; the editor has none.
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(false);
  viewport()->setAcceptDrops(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(1);

  model_.SetClipboard(&clipboard_);
  model_.OnChange = [this](const TSynChange& change) { ModelChanged(change); };

  connect(verticalScrollBar(), &QScrollBar::sliderMoved, this,
          [this](int value) { ShowScrollHint(value); });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
    scrollHint_.clear();
    QToolTip::hideText();
  });

  SetTextFont(EditorFont());
}

TSynMemo::~TSynMemo() {
  model_.OnChange = nullptr;
  if (offered_ && OffersSelection()) primary_->Clear();
}

void TSynMemo::SetCodePage(const editor::TCodePage& page) {
  model_.SetCodePage(page);
  viewport()->update();
}

void TSynMemo::SetTextFont(const QFont& font) {
  textFont_ = font;
  // The real advance, not QFontMetrics' rounded one: text drawn at a rounded width drifts a whole
  // cell from its caret every few characters when the font's advance is fractional.
  const QFontMetricsF metrics(textFont_);
  advance_ = metrics.horizontalAdvance(QLatin1Char('M'));
  if (!(advance_ > 0)) advance_ = 1;
  lineHeight_ = std::max(1, int(std::ceil(metrics.height())));
  fontAscent_ = int(std::round(metrics.ascent()));
  rawFont_ = QRawFont::fromFont(textFont_);
  UpdateWindowSize();
  UpdateScrollBars();
  viewport()->update();
}

void TSynMemo::ExecuteCommand(editor::TSynEditorCommand command, char ch) {
  model_.ExecuteCommand(command, ch);
  // Shift with a movement key, Select All, an undo that brings a selection back: each is a
  // selection the user made, which X11 programs offer at once.
  OfferSelection();
  RestartBlink();
}

void TSynMemo::SetPrimarySelection(TPrimarySelection* selection) {
  if (offered_ && OffersSelection()) primary_->Clear();
  offered_ = false;
  primary_ = selection ? selection : &systemPrimary_;
}

QMimeData* TSynMemo::CreateDragData() const {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDragMimeType), DragToken(this));
  return data;
}

// ---- Events ---------------------------------------------------------------------------------

bool TSynMemo::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Never claim a key before the shortcut map has seen it: the menu's keys come first. Only
      // AltGr's characters are the editor's: on Windows they arrive as Ctrl+Alt, and a Polish
      // AltGr+X (ź) must not be taken for Ctrl+Alt+X.
      if (IsAltGrCharacter(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
      }
      event->ignore();
      return false;
    case QEvent::KeyPress: {
      auto& key = static_cast<QKeyEvent&>(*event);
      key.accept();
      if (IsFocusKey(key)) {
        // Tab moves the focus along the window's chain; it never types.
        focusNextPrevChild(key.key() == Qt::Key_Tab);
        return true;
      }
      Guarded([&] { HandleKey(key); });
      return true;
    }
    default:
      return QAbstractScrollArea::event(event);
  }
}

bool TSynMemo::viewportEvent(QEvent* event) {
  // Mouse and drop events run model operations; they are dispatched here, inside the guard, so
  // an error never unwinds through the toolkit's frames.
  bool handled = true;
  Guarded([&] {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        break;
      case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        break;
      case QEvent::DragLeave:
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        break;
      case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        break;
      default:
        handled = QAbstractScrollArea::viewportEvent(event);
        break;
    }
  });
  return handled;
}

void TSynMemo::HandleKey(QKeyEvent& event) {
  if (IsAltGrCharacter(event)) {
    TypeText(event.text());
    return;
  }
  const std::uint16_t shortCut = ShortCutOfKeyEvent(event);
  const editor::TSynEditorCommand command =
      shortCut ? editor::FindCommand(shortCut) : editor::ecNone;
  if (command != editor::ecNone) {
    ExecuteCommand(command);
    return;
  }
  if (IsStandInLetter(event)) {
    // The key's character never reached the program; a wrong letter must not go in for it.
    QApplication::beep();
    return;
  }
  TypeText(TypedText(event));
}

void TSynMemo::TypeText(const QString& text) {
  const std::optional<std::vector<std::string>> characters =
      TypedCharacters(text, model_.CodePage());
  if (!characters) {
    // A character the code page cannot hold: nothing of the key goes in, and the user hears it.
    QApplication::beep();
    return;
  }
  if (characters->empty()) return;
  for (const std::string& character : *characters) model_.TypeCharacter(character);
  OfferSelection();
  RestartBlink();
}

void TSynMemo::inputMethodEvent(QInputMethodEvent* event) {
  Guarded([&] { TypeText(event->commitString()); });
  event->accept();
}

QVariant TSynMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return CaretRect();
    case Qt::ImFont:
      return textFont_;
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TSynMemo::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
}

void TSynMemo::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blinkTimer_.stop();
  caretShown_ = false;
  UpdateCaretRow();
}

void TSynMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blinkTimer_.timerId()) {
    caretShown_ = !caretShown_;
    viewport()->update(CaretRect());
  } else if (event->timerId() == autoScrollTimer_.timerId()) {
    Guarded([&] {
      const QRect area = viewport()->rect();
      if (lastMousePoint_.y() < 0) model_.SetTopLine(model_.TopLine() - 1);
      if (lastMousePoint_.y() >= area.height()) model_.SetTopLine(model_.TopLine() + 1);
      if (lastMousePoint_.x() < 0) model_.SetLeftChar(model_.LeftChar() - 1);
      if (lastMousePoint_.x() >= area.width()) model_.SetLeftChar(model_.LeftChar() + 1);
      const QPoint inside(std::clamp(lastMousePoint_.x(), 0, std::max(0, area.width() - 1)),
                          std::clamp(lastMousePoint_.y(), 0, std::max(0, area.height() - 1)));
      model_.MouseMove(PositionAt(inside));
    });
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

void TSynMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateWindowSize();
  UpdateScrollBars();
}

void TSynMemo::scrollContentsBy(int, int) {
  // The scroll bars count lines and columns; the model owns the view's position.
  if (syncingScrollBars_) return;
  Guarded([&] {
    model_.SetTopLine(verticalScrollBar()->value());
    model_.SetLeftChar(horizontalScrollBar()->value());
  });
}

// ---- Mouse and drag-and-drop ----------------------------------------------------------------

void TSynMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && mouseState_ == TMouseState::Idle) {
    PastePrimary(PositionAt(event->position()));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const TBufferCoord pos = PositionAt(event->position());
  pressPoint_ = event->position().toPoint();
  lastMousePoint_ = pressPoint_;
  if (event->modifiers() & Qt::ShiftModifier) {
    model_.MouseDown(pos, true);
    mouseState_ = TMouseState::Selecting;
  } else if (model_.HasOption(editor::eoDragDropEditing) && model_.SelAvail() &&
             model_.IsPointInSelection(pos)) {
    mouseState_ = TMouseState::MaybeDrag;
  } else {
    model_.MouseDown(pos, false);
    mouseState_ = TMouseState::Selecting;
  }
  RestartBlink();
}

void TSynMemo::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  lastMousePoint_ = point;
  if (mouseState_ == TMouseState::MaybeDrag) {
    if ((point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) StartDrag();
    return;
  }
  if (mouseState_ != TMouseState::Selecting || !(event->buttons() & Qt::LeftButton)) return;
  model_.MouseMove(PositionAt(event->position()));
  if (viewport()->rect().contains(point)) {
    autoScrollTimer_.stop();
  } else if (!autoScrollTimer_.isActive()) {
    autoScrollTimer_.start(50, this);
  }
}

void TSynMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click inside the selection that never became a drag places the caret there.
  if (mouseState_ == TMouseState::MaybeDrag) {
    model_.MouseDown(PositionAt(event->position()), false);
  }
  mouseState_ = TMouseState::Idle;
  autoScrollTimer_.stop();
  // Offered once the button is up, not at each move of a drag.
  OfferSelection();
}

void TSynMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second middle click soon after the first comes as a double click: it pastes again.
  if (event->button() == Qt::MiddleButton) {
    mousePressEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  model_.SelectWordAt(PositionAt(event->position()));
  mouseState_ = TMouseState::Idle;
  OfferSelection();
}

void TSynMemo::StartDrag() {
  mouseState_ = TMouseState::Dragging;
  auto* drag = new QDrag(this);
  drag->setMimeData(CreateDragData());
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  mouseState_ = TMouseState::Idle;
  dropCaretShown_ = false;
  viewport()->update();
}

bool TSynMemo::IsOwnDrag(const QMimeData* data) const {
  return data && data->data(QString::fromLatin1(kDragMimeType)) == DragToken(this);
}

void TSynMemo::dragEnterEvent(QDragEnterEvent* event) {
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void TSynMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction
                                                                  : Qt::MoveAction);
  event->accept();
  const QRect before = DropCaretRect();
  dropCaret_ = PositionAt(event->position());
  dropCaretShown_ = true;
  viewport()->update(before);
  viewport()->update(DropCaretRect());
}

void TSynMemo::dragLeaveEvent(QDragLeaveEvent* event) {
  dropCaretShown_ = false;
  viewport()->update(DropCaretRect());
  event->accept();
}

void TSynMemo::dropEvent(QDropEvent* event) {
  dropCaretShown_ = false;
  viewport()->update(DropCaretRect());
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  const bool copy = (event->modifiers() & Qt::ControlModifier) != 0;
  event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
  model_.DragDrop(PositionAt(event->position()), copy);
  OfferSelection();
  setFocus();
  RestartBlink();
}

// ---- PRIMARY selection ----------------------------------------------------------------------

bool TSynMemo::OffersSelection() const {
  // Owned() asks the system nothing; the data is looked at only while this program holds it.
  if (!primary_->Owned()) return false;
  const auto* offer = dynamic_cast<const TSelectionMimeData*>(primary_->Data());
  return offer && offer->Owner() == this;
}

void TSynMemo::OfferSelection() {
  if (!model_.SelAvail() || !primary_->Supported()) return;
  if (offered_ && OffersSelection()) return;
  primary_->SetData(new TSelectionMimeData(
      this,
      [this]() -> std::optional<std::string> {
        if (!model_.SelAvail()) return std::nullopt;
        return model_.SelText();
      },
      model_.CodePage()));
  offered_ = true;
}

void TSynMemo::WithdrawSelection() {
  if (!offered_ || model_.SelAvail()) return;
  if (OffersSelection()) primary_->Clear();
  offered_ = false;
}

std::optional<std::string> TSynMemo::PrimaryText() const {
  const QMimeData* data = primary_->Data();
  if (!data) return std::nullopt;
  // A selection of this program is taken as its bytes, with nothing lost to a conversion.
  if (const auto* offer = dynamic_cast<const TSelectionMimeData*>(data)) return offer->Bytes();
  if (!data->hasText()) return std::nullopt;
  return IncomingBytes(data->text(), model_.CodePage(), "Cannot paste the text");
}

void TSynMemo::PastePrimary(TBufferCoord pos) {
  if (!primary_->Supported()) return;
  // Read before the caret moves: when the selection is this editor's own, the click ends it.
  std::optional<std::string> text = PrimaryText();
  if (!text || text->empty()) return;
  std::string lines = editor::NormalizeBreaks(*text);
  text.reset();
  {
    TSynEditModel::TTransaction step(model_, TSynEditModel::TTransaction::kOneUndoStep);
    model_.MouseDown(pos, false);
    model_.InsertPastedText(std::move(lines));
    step.Commit();
  }
  model_.EnsureCursorPosVisible();
  RestartBlink();
}

// ---- Model to view --------------------------------------------------------------------------

void TSynMemo::ModelChanged(const TSynChange& change) {
  accessibleText_.Changed(change);
  // PRIMARY reads the selection when asked, so it lasts as long as there is one.
  if (offered_) WithdrawSelection();
  if (change.Reloaded) {
    UpdateScrollBars();
    paintedSelFirst_ = paintedSelLast_ = 0;
    paintedCaret_ = model_.CaretXY();
    viewport()->update();
    RestartBlink();
    return;
  }
  if (change.LinesDelta != 0 || change.Scrolled) UpdateScrollBars();

  if (change.Scrolled) {
    viewport()->update();
  } else {
    if (change.LinesDelta != 0) {
      UpdateRows(std::max(1, change.FirstLine), model_.TopLine() + model_.LinesInWindow() + 1);
    } else if (change.FirstLine != 0) {
      UpdateRows(change.FirstLine, change.LastLine);
    }
    if (change.CaretMoved) UpdateRows(paintedCaret_.Line, paintedCaret_.Line);
  }

  if (change.SelectionChanged || change.FirstLine != 0 || change.LinesDelta != 0) {
    int first = 0, last = 0;
    if (model_.SelAvail()) {
      first = model_.BlockBegin().Line;
      last = model_.BlockEnd().Line;
    }
    if (!change.Scrolled) {
      if (paintedSelFirst_ != 0) UpdateRows(paintedSelFirst_, paintedSelLast_);
      if (first != 0) UpdateRows(first, last);
    }
    paintedSelFirst_ = first;
    paintedSelLast_ = last;
  }
  if (change.CaretMoved || change.FirstLine != 0) {
    paintedCaret_ = model_.CaretXY();
    UpdateCaretRow();
    RestartBlink();
  }
}

void TSynMemo::UpdateRows(int firstLine, int lastLine) {
  const int top = model_.TopLine();
  const int bottom = top + model_.LinesInWindow() + 1;
  firstLine = std::max(firstLine, top);
  lastLine = std::min(lastLine, bottom);
  if (firstLine > lastLine) return;
  viewport()->update(QRect(0, (firstLine - top) * lineHeight_, viewport()->width(),
                           (lastLine - firstLine + 1) * lineHeight_));
}

void TSynMemo::UpdateCaretRow() {
  const int line = model_.CaretXY().Line;
  UpdateRows(line, line);
}

void TSynMemo::RestartBlink() {
  caretShown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) {
    blinkTimer_.start(flash / 2, this);
  } else {
    blinkTimer_.stop();
  }
  UpdateCaretRow();
}

void TSynMemo::UpdateWindowSize() {
  const int lines = std::max(1, viewport()->height() / lineHeight_);
  const int chars = std::max(1, int((viewport()->width() - kTextMargin) / advance_));
  model_.SetWindowSize(lines, chars);
}

void TSynMemo::UpdateScrollBars() {
  syncingScrollBars_ = true;
  const int lines = std::max(1, model_.Document().LineCount());
  const int page = std::max(1, model_.LinesInWindow());
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(1, std::max(1, lines - page + 1));
  vertical->setPageStep(page);
  vertical->setValue(model_.TopLine());

  // Sideways the view reaches as far as the caret may go, past the end of any line.
  const int chars = std::max(1, model_.CharsInWindow());
  const int extent = TSynEditModel::kMaxScrollWidth;
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(1, std::max(1, extent - chars + 1));
  horizontal->setPageStep(chars);
  horizontal->setValue(model_.LeftChar());
  syncingScrollBars_ = false;
}

void TSynMemo::ShowScrollHint(int topLine) {
  if (!model_.HasOption(editor::eoShowScrollHint)) return;
  scrollHint_ = QString::fromStdString(model_.ScrollHintText(topLine));
  QScrollBar* bar = verticalScrollBar();
  const QFontMetrics metrics(QToolTip::font());
  const int width = metrics.horizontalAdvance(scrollHint_) + 12;
  const qint64 range = std::max(1, bar->maximum() - bar->minimum() + bar->pageStep());
  // In 64 bits: a tall bar times millions of lines overflows an int.
  const int y = int(qint64(bar->height()) * (topLine - bar->minimum()) / range);
  QToolTip::showText(bar->mapToGlobal(QPoint(-width, y)), scrollHint_, bar);
}

// ---- Geometry -------------------------------------------------------------------------------

int TSynMemo::DisplayColumnOf(TBufferCoord pos) const {
  return model_.Columns().DisplayColumn(model_.Document().Line(pos.Line - 1), pos.Char);
}

qreal TSynMemo::ColumnX(int displayColumn) const {
  return kTextMargin + qreal(displayColumn - model_.LeftChar()) * advance_;
}

qreal TSynMemo::Snap(qreal x) const {
  const qreal ratio = viewport()->devicePixelRatioF();
  return std::round(x * ratio) / ratio;
}

TBufferCoord TSynMemo::PositionAt(QPointF point) const {
  const int count = model_.Document().LineCount();
  int line = model_.TopLine() + (point.y() < 0 ? -1 : int(point.y()) / lineHeight_);
  line = std::clamp(line, 1, std::max(1, count));
  // The point as a fractional display column: column c's cell spans [c, c + 1).
  const qreal at = model_.LeftChar() + std::max<qreal>(0, point.x() - kTextMargin) / advance_;
  const int column = int(std::min<qreal>(at, INT_MAX / 2));
  const std::string_view text = model_.Document().Line(line - 1);
  editor::TColumnRule::TCharAt hit = model_.Columns().CharAt(text, column);
  // The nearer of the covering character's two edges (a tab's edges may lie far apart).
  const int end = model_.Columns().DisplayColumn(text, hit.Char + 1);
  if (at - hit.StartColumn > end - at) ++hit.Char;
  return {std::clamp(hit.Char, 1, TSynEditModel::kMaxScrollWidth), line};
}

QPointF TSynMemo::PointOf(TBufferCoord pos) const {
  return {ColumnX(DisplayColumnOf(pos)), qreal((pos.Line - model_.TopLine()) * lineHeight_)};
}

QRectF TSynMemo::CaretBox() const {
  const TBufferCoord caret = model_.CaretXY();
  const int left = model_.LeftChar();
  const int row = caret.Line - model_.TopLine();
  const int visibleColumns = int(viewport()->width() / advance_) + 2;
  // A display column is never smaller than its character column, so a caret this far right is
  // out of view without measuring its line.
  if (row < 0 || row > model_.LinesInWindow() + 1 || caret.Char >= left + visibleColumns) {
    return {};
  }
  const int column = DisplayColumnOf(caret);
  const qreal x = Snap(ColumnX(column));
  const qreal right = model_.InsertMode() ? x + 2 : Snap(ColumnX(column + 1));
  return {x, qreal(row * lineHeight_), right - x, qreal(lineHeight_)};
}

QRectF TSynMemo::DropCaretBox() const {
  const QPointF point = PointOf(dropCaret_);
  return {Snap(point.x()) - 1, point.y(), 3, qreal(lineHeight_)};
}

// ---- Painting -------------------------------------------------------------------------------

void TSynMemo::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, palette().base());
  painter.setFont(textFont_);

  const int top = model_.TopLine();
  const int count = model_.Document().LineCount();
  const int width = viewport()->width();
  const int firstRow = std::max(0, area.top() / lineHeight_);
  const int lastRow = area.bottom() / lineHeight_;
  for (int row = firstRow; row <= lastRow; ++row) {
    const int line = top + row;
    if (line > count) break;
    PaintLine(painter, line, row * lineHeight_, width);
  }

  if (dropCaretShown_) painter.fillRect(DropCaretBox().adjusted(1, 0, -1, 0), palette().text());
  if (caretShown_ && hasFocus()) {
    const QRectF caret = CaretBox();
    if (caret.isValid()) {
      painter.setCompositionMode(QPainter::CompositionMode_Difference);
      painter.fillRect(caret, Qt::white);
    }
  }
}

void TSynMemo::PaintLine(QPainter& painter, int line, int y, int width) {
  const std::string_view text = model_.Document().Line(line - 1);
  const editor::TCodePage& page = model_.CodePage();
  const int left = model_.LeftChar();
  const int columns = int(width / advance_) + 2;

  // Only the columns in view are read, so a line of any length costs the same to paint.
  // shown[i] is the cell of display column left + i.
  QString shown;
  shown.reserve(columns);
  std::vector<int> boxes;
  const editor::TColumnRule::TCharAt start = model_.Columns().CharAt(text, left);
  int col = start.StartColumn;
  for (std::size_t i = std::size_t(start.Char - 1); i < text.size() && col < left + columns; ++i) {
    const char byte = text[i];
    const int next = model_.Columns().NextColumn(byte, col);
    if (byte == '\t') {
      for (; col < next; ++col) {
        if (col >= left) shown += QLatin1Char(' ');
      }
      continue;
    }
    const char32_t c = page.ToUnicode(static_cast<std::uint8_t>(byte));
    if (IsInvisible(c)) {
      boxes.push_back(col);
      shown += QLatin1Char(' ');
    } else {
      shown += QChar(static_cast<char16_t>(c));
    }
    col = next;
  }

  const qreal baseline = y + fontAscent_;
  const QPalette& colors = palette();
  auto drawBoxes = [&] {
    for (int box : boxes) {
      painter.drawRect(QRectF(Snap(ColumnX(box)) + 1, y + 2, advance_ - 3, lineHeight_ - 5));
    }
  };
  painter.setPen(colors.color(QPalette::Text));
  DrawCells(painter, baseline, shown);
  drawBoxes();

  const TSynEditModel::TLineSelection selection = model_.SelectionOnLine(line);
  if (!selection.Selected) return;
  const int from = std::max(selection.FromColumn, left);
  const qreal x0 = Snap(ColumnX(from));
  const qreal x1 = selection.ToColumn == 0 ? qreal(width) : Snap(ColumnX(selection.ToColumn));
  if (x1 <= x0) return;
  const QRectF band(x0, y, x1 - x0, lineHeight_);
  painter.save();
  painter.fillRect(band, colors.color(QPalette::Highlight));
  painter.setClipRect(band);
  painter.setPen(colors.color(QPalette::HighlightedText));
  DrawCells(painter, baseline, shown);
  drawBoxes();
  painter.restore();
}

void TSynMemo::DrawCells(QPainter& painter, qreal baseline, const QString& shown) const {
  if (shown.isEmpty()) return;
  // Each glyph goes to its own cell. Left to the text layout, glyphs would advance by whatever
  // the shaper makes of the font at this scale, and drift from the caret and the selection.
  const qreal x = ColumnX(model_.LeftChar());
  if (rawFont_.isValid()) {
    QList<quint32> glyphs = rawFont_.glyphIndexesForString(shown);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    for (qsizetype i = 0; i < glyphs.size(); ++i) positions.append({x + qreal(i) * advance_, 0});
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, baseline), run);
    return;
  }
  for (qsizetype i = 0; i < shown.size(); ++i) {
    painter.drawText(QPointF(x + qreal(i) * advance_, baseline), QString(shown[i]));
  }
}

}  // namespace tessary::app
