// What screen readers see of the editor widget: its text, caret and selection as offsets, and
// events as they change.
#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <string>
#include <vector>

#include "SynEditTypes.h"

namespace tessary::app {

class TSynMemo;

// The text offered to assistive technology: the document's lines joined by "\n", one character
// a byte. A long document is offered through a window of at most kLines lines that contains the
// caret (the whole document when it is shorter), so offsets count from the window's first line:
// finding an offset never walks the document, and neither does any event sent per keystroke.
// The window moves when the caret leaves it, which is announced as one text update.
class TAccessibleTextWindow {
 public:
  static constexpr int kLines = 2000;

  explicit TAccessibleTextWindow(TSynMemo& memo) : memo_(memo) {}

  int FirstLine() const;  // 1-based
  int LineCount() const;  // lines in the window
  QString Text() const;
  int Length() const;
  // The offset of a buffer position (clamped into the window and to its line's text).
  int OffsetOf(editor::TBufferCoord pos) const;
  editor::TBufferCoord PositionOf(int offset) const;
  int CaretOffset() const;
  // The selection as offsets [start, end); both the caret's offset when nothing is selected.
  void Selection(int* start, int* end) const;

  // Turns a model change into accessibility events, while anything listens.
  void Changed(const editor::TSynChange& change);

 private:
  void Follow();  // keeps the caret inside the window
  std::string LineBytes(int line) const;
  void Refill();

  TSynMemo& memo_;
  int first_ = 1;
  // The window's lines as the listeners last heard them; empty while nothing listens.
  std::vector<std::string> heard_;
  int heardFirst_ = 0;
  bool heardValid_ = false;
};

class TSynMemoAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit TSynMemoAccessible(TSynMemo* memo);

  // Installs the factory that gives every TSynMemo this interface (once per process).
  static void Install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  QString text(QAccessible::Text type) const override;

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  TSynMemo& Memo() const;
  const TAccessibleTextWindow& Window() const;
};

}  // namespace tessary::app
