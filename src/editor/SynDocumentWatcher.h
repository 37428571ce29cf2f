// What a document tells those who watch it: one note for each transaction that changed it, with
// the text it changed for those who ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/SynEditTypes.h"

namespace tessary::editor {

// One change of text: at Start (and at Offset, counting characters through the lines each
// followed by one break, as the text was just before the change) Removed gave way to Inserted.
// Lines in both are separated by LF.
struct TSynTextEdit {
  TBufferCoord Start{};
  std::int64_t Offset = 0;
  std::string Removed;
  std::string Inserted;
};

// The changes of text one transaction made, in the order made, each at offsets of the text as it
// stood then. Kept only while some watcher asks for them, and only up to a budget: a paste of a
// whole document or a Replace All over millions of lines would otherwise copy it all once more
// into every note. Past the budget the list is let go and Dropped says so; what changed then
// lies between the note's lines, and the text's lengths before and after tell how much.
struct TSynTextEdits {
  static constexpr std::size_t kBudgetBytes = std::size_t{1} << 20;
  static constexpr std::size_t kBudgetEdits = 4096;

  std::vector<TSynTextEdit> List;
  bool Dropped = false;
  // Characters in the text (lines joined by breaks) before and after the transaction; set only
  // when some watcher wants the changes.
  std::int64_t LengthBefore = 0;
  std::int64_t LengthAfter = 0;
};

// Hears of every change of a document. Called once at the end of each transaction that changed
// something, after the change has been applied and recorded, so a watcher that throws leaves
// text and undo list in step.
class TSynDocumentWatcher {
 public:
  virtual ~TSynDocumentWatcher() = default;
  // Only the line, modified and reload parts of the note are set.
  virtual void DocumentChanged(const TSynChange& change) = 0;
  // Whether the text of changes is wanted; asked as each transaction begins.
  virtual bool WantsEdits() const { return false; }
  // The note with the changes of text (an empty list unless some watcher wants them, and
  // never for a reload). The default hears only the note.
  virtual void DocumentEdited(const TSynChange& change, const TSynTextEdits& edits) {
    (void)edits;
    DocumentChanged(change);
  }

  // For what is kept beside the document and goes back with it, such as a caret: the outermost
  // transaction began, or it was taken back (the document is as it was when it began, and no
  // note is sent), or it ended with its changes kept, after every watcher had its note.
  virtual void TransactionBegan() noexcept {}
  virtual void TransactionRolledBack() noexcept {}
  virtual void TransactionEnded() {}
};

}  // namespace tessary::editor
