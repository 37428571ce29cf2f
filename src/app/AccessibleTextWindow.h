// The window of the document's text that screen readers are offered, and the events that tell
// them how it changed. Kept by the editor widget; read by its accessible interface.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "SynEditModel.h"

class QObject;

namespace tessary::app {

// The text offered to assistive technology: the document's lines joined by "\n", one character
// a byte. A long document is offered through a window of at most kLines lines that contains the
// caret (the whole document when it is shorter), so offsets count from the window's first line:
// finding an offset never walks the document, and neither does any event sent per keystroke.
// The window moves when the caret leaves it, which is announced as one text update.
class TAccessibleTextWindow {
 public:
  static constexpr int kLines = 2000;

  // target is the widget that shows model, which the events name.
  TAccessibleTextWindow(const editor::TSynEditModel& model, QObject& target)
      : model_(model), target_(target) {}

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

  const editor::TSynEditModel& model_;
  QObject& target_;
  int first_ = 1;
  // The window's lines as the listeners last heard them; empty while nothing listens.
  std::vector<std::string> heard_;
  int heardFirst_ = 0;
  bool heardValid_ = false;
};

}  // namespace tessary::app
