// The undo and redo lists: recorded changes with a kind and a group, at most 1024 kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SynEditTypes.h"
#include "SynManyPlaces.h"

namespace tessary::editor {

// The kind of a change. eoGroupUndo lets one Undo revert a run of single changes of one kind.
enum TSynChangeReason : std::uint8_t {
  crTyping,          // a typed character (in overwrite mode it also replaces one)
  crDeleteChar,      // Delete
  crDeleteLastChar,  // Backspace
  crDeleteWord,
  crDeleteLastWord,
  crDeleteEOL,
  crDeleteLine,
  crLineBreak,
  crSelDelete,  // a selection removed before typing, a paste or a line break
  crCut,
  crPaste,
  crDragDrop,
  crIndent,
  crUnindent,
  crReplace,     // one press of Replace: stands for a deletion and an insertion, so never run
                 // together with its neighbours under eoGroupUndo
  crReplaceAll,  // one replacement of a Replace All; the run of them goes back in one step
  crInsertText,  // SetSelText from outside
};

// One recorded change: at Start, OldText was replaced by NewText (lines separated by LF).
// Caret and anchor before and after are kept so that undo and redo restore them.
struct TSynUndoItem {
  TSynChangeReason Reason = crTyping;
  std::uint64_t Group = 0;
  TBufferCoord Start{};
  std::string OldText;
  std::string NewText;
  bool CreatedFirstLine = false;  // the change filled a document that had no line
  TBufferCoord CaretBefore{}, AnchorBefore{};
  TBufferCoord CaretAfter{}, AnchorAfter{};
  // Set for a change of many places at once (Replace All); NewText is then what each place
  // became.
  std::unique_ptr<TSynManyPlaces> Places;
};

// Two stacks of changes. Whole groups are dropped from the old end when more than the limit are
// held, so a group is never partly reverted. A command that may yet fail works between Mark and
// Commit or Rollback: meanwhile a new change sets the redo list aside instead of emptying it and
// nothing is dropped for the limit, so that Rollback can bring both lists back without memory.
class TSynUndoList {
 public:
  static constexpr std::size_t kMaxChanges = 1024;

  bool CanUndo() const { return undo_.size() > first_; }
  bool CanRedo() const { return !redo_.empty(); }
  std::size_t UndoCount() const { return undo_.size() - first_; }
  std::size_t RedoCount() const { return redo_.size(); }

  // A new group number for the next change made outside any open group.
  std::uint64_t NewGroup() { return ++lastGroup_; }

  void Mark();
  void Commit() noexcept;
  void Rollback() noexcept;

  // Records a new change: empties the redo list and drops the oldest groups beyond the limit
  // (at the commit, when marked). All or nothing.
  void Add(TSynUndoItem&& item);
  // Makes room for the steps below, so that none of them can fail once the text has changed.
  void ReserveSteps();
  // The newest change to undo becomes the newest to redo, and the other way round.
  void StepToRedo() noexcept;
  void StepToUndo() noexcept;

  TSynUndoItem& PeekUndo() { return undo_.back(); }
  TSynUndoItem& PeekRedo() { return redo_.back(); }
  // True when the newest entry of the list is the only one of its group.
  bool UndoTopIsSingle() const;
  bool RedoTopIsSingle() const;

  void Clear();

 private:
  void Trim() noexcept;

  // Vectors, not deques: with room reserved a step between them cannot fail. The undo list's
  // oldest entries are dropped by moving first_ on, and the dropped ones removed in one move
  // once they are half the vector.
  std::vector<TSynUndoItem> undo_;
  std::size_t first_ = 0;
  std::vector<TSynUndoItem> redo_;
  std::uint64_t lastGroup_ = 0;

  bool marked_ = false;
  std::size_t undoMark_ = 0, redoMark_ = 0;  // sizes at the mark
  std::size_t added_ = 0;                    // changes added since the mark
  bool redoSetAside_ = false;
  std::vector<TSynUndoItem> setAside_;  // the redo list a new change replaced since the mark
};

}  // namespace tessary::editor
