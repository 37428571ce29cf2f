// The document's text as screen readers are offered it, and the events that tell them how it
// changed. Kept by the editor widget; read by its accessible interface.
#pragma once

#include <QString>
#include <cstdint>

#include "SynDocumentWatcher.h"
#include "SynEditModel.h"

class QObject;

namespace tessary::app {

// The whole document is the text: its lines joined by "\n", one character a byte (the code
// pages are single-byte, so a byte is one UTF-16 unit). Offsets go through the document's index
// of line starts, so finding one costs O(log n) however long the text, and nothing of the text
// is copied: the events are made from the changes the document's notes carry.
class TAccessibleText : private editor::TSynDocumentWatcher {
 public:
  // The longest text an event carries; a larger change is told by the caret alone, since a
  // message of that size would only choke the bus the screen reader listens on.
  static constexpr std::int64_t kEventChars = std::int64_t{1} << 20;

  // target is the widget that shows model, which the events name.
  TAccessibleText(editor::TSynEditModel& model, QObject& target);
  ~TAccessibleText() override;
  TAccessibleText(const TAccessibleText&) = delete;
  TAccessibleText& operator=(const TAccessibleText&) = delete;

  int Length() const;
  // The characters [start, end), both clamped to the text.
  QString Text(int start, int end) const;
  // The offset of a buffer position (its column clamped to its line's text).
  int OffsetOf(editor::TBufferCoord pos) const;
  editor::TBufferCoord PositionOf(int offset) const;
  // The caret's offset: past its line's end, the line's end (where it stands shows in its
  // character rectangle).
  int CaretOffset() const;
  // A column block is one selection a line; otherwise one, when anything is selected.
  int SelectionCount() const;
  // The selection as offsets [start, end); both the caret's offset when there is none.
  void Selection(int index, int* start, int* end) const;

  // Turns the model's caret and selection changes into events, while anything listens.
  void Changed(const editor::TSynChange& change);

 private:
  void DocumentChanged(const editor::TSynChange&) override {}
  bool WantsEdits() const override;
  void DocumentEdited(const editor::TSynChange& change,
                      const editor::TSynTextEdits& edits) override;
  QString Decode(std::string_view bytes) const;
  // Tells of [at, at + removed) giving way to [at, at + inserted) of the text now, removed
  // standing for characters no longer known.
  void TellSpan(std::int64_t at, std::int64_t removed, std::int64_t inserted);

  editor::TSynEditModel& model_;
  QObject& target_;
};

}  // namespace tessary::app
