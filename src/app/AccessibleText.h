// The document's text as screen readers are offered it, the words, sentences and lines they ask
// for by offset, and the events that tell them how it changed. Kept by the editor widget; read by
// its accessible interface.
#pragma once

#include <QAccessible>
#include <QString>
#include <cstdint>

#include "editor/SynDocumentWatcher.h"
#include "editor/SynEditModel.h"

class QObject;

namespace tessary::app {

// The text as the boundary queries read it: its length, where its lines start, and characters by
// offset. The editor's text answers through the document's index of line starts, so each answer
// costs O(log n); anything else that answers the same way can be read in its place.
class TPieceSource {
 public:
  virtual int Length() const = 0;
  virtual int LineCount() const = 0;
  // The line (0-based) whose characters or break hold offset (0 <= offset <= Length()).
  virtual int LineAt(std::int64_t offset) const = 0;
  // Where line (0-based, below LineCount()) starts.
  virtual std::int64_t LineStart(int line) const = 0;
  // The characters [start, end), breaks as "\n"; within the text.
  virtual QString Characters(std::int64_t start, std::int64_t end) const = 0;

 protected:
  ~TPieceSource() = default;
};

// Words and sentences are looked for in stretches of a line of at most this many characters,
// the first at the line's start and each next where the one before ends, so that a query on a
// line of a gigabyte reads a stretch or two rather than the line. A word or sentence running
// across the end of a stretch is taken as two there, the same way by every query.
inline constexpr int kPieceStretch = 1 << 14;

// What a boundary query answers: the characters [Start, End), or no piece (both -1).
struct TTextPiece {
  QString Text;
  int Start = -1;
  int End = -1;
};

enum class TPieceSide { Before, At, After };

// Qt's textAtOffset, textBeforeOffset and textAfterOffset over source. The text is cut into
// pieces of the boundary's kind, and the answer is the piece holding offset or its neighbour on
// that side:
// - a character is one unit;
// - a word runs from where a word starts to where the next starts, taking the blanks and
//   punctuation after it, and a sentence from one sentence start to the next (both as Unicode's
//   boundary rules find them); a line's start also begins one, and its break ends one;
// - a line, or paragraph, runs from its start through its break;
// - NoBoundary is the whole text, offered only while it is short enough to pass in one event
//   (TAccessibleText::kEventChars).
// An offset of -1 stands for Length(). Length() itself is taken as inside the last line: its last
// piece, empty when that line is; there is no character there. Another offset outside
// [0, Length()], an empty text, or no neighbour on that side gives no piece. Costs O(log n) plus
// the lines (for words and sentences, the stretches) the pieces lie in.
TTextPiece FindPiece(const TPieceSource& source, int offset, QAccessible::TextBoundaryType boundary,
                     TPieceSide side);

// The whole document is the text: its lines joined by "\n", one character a byte (the code
// pages are single-byte, so a byte is one UTF-16 unit). Offsets go through the document's index
// of line starts, so finding one costs O(log n) however long the text, and nothing of the text
// is copied: the events are made from the changes the document's notes carry.
class TAccessibleText : public TPieceSource, private editor::TSynDocumentWatcher {
 public:
  // The longest text an event carries; a larger change is told by the caret alone, since a
  // message of that size would only choke the bus the screen reader listens on.
  static constexpr std::int64_t kEventChars = std::int64_t{1} << 20;

  // target is the widget that shows model, which the events name.
  TAccessibleText(editor::TSynEditModel& model, QObject& target);
  ~TAccessibleText() override;
  TAccessibleText(const TAccessibleText&) = delete;
  TAccessibleText& operator=(const TAccessibleText&) = delete;

  int Length() const override;
  // The characters [start, end), both clamped to the text.
  QString Text(int start, int end) const;
  int LineCount() const override;
  int LineAt(std::int64_t offset) const override;
  std::int64_t LineStart(int line) const override;
  QString Characters(std::int64_t start, std::int64_t end) const override;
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
