// What screen readers see of the editor widget: its text, caret and selection as offsets, and
// events as they change.
#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <string>
#include <vector>

#include "app/AccessibleText.h"
#include "editor/SynEditTypes.h"

namespace tessary::app {

class TSynMemo;

class TSynMemoAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit TSynMemoAccessible(TSynMemo* memo);

  // Installs the factory that gives every TSynMemo this interface (once per process); the
  // program calls it before it makes its first editor.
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
  // Through the document's index of line starts, never the whole text: Qt's own versions read
  // all of it for every query, and never return for the word at the "[" an FXT text starts with.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;

  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  TSynMemo& Memo() const;
  const TAccessibleText& Offered() const;
  QString Piece(int offset, QAccessible::TextBoundaryType boundaryType, TPieceSide side,
                int* startOffset, int* endOffset) const;
};

}  // namespace tessary::app
