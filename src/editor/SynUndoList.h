// The undo and redo lists: recorded changes with a kind and a group, at most 1024 kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "editor/SynEditTypes.h"
#include "editor/SynManyPlaces.h"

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

// Two stacks of changes, kept in one deque: the changes to undo, oldest first, then those to
// redo, the next one to redo first, so that undoing or redoing only moves the border between
// them and needs no memory. Whole groups are dropped from the old end when more than the limit
// are held, so a group is never partly reverted. A command that may yet fail works between Mark
// and Commit or Rollback: meanwhile a new change goes behind the changes to redo, which are
// dropped only at the commit, and nothing is dropped for the limit, so that Rollback brings
// both lists back without memory. (Undoing after a new change in one command is not supported.)
class TSynUndoList {
 public:
  static constexpr std::size_t kMaxChanges = 1024;

  bool CanUndo() const { return border_ > 0; }
  bool CanRedo() const { return RedoCount() > 0; }
  std::size_t UndoCount() const { return border_; }
  std::size_t RedoCount() const { return HasGap() ? 0 : items_.size() - border_; }

  // A new group number for the next change made outside any open group.
  std::uint64_t NewGroup() { return ++lastGroup_; }

  void Mark();
  void Commit() noexcept;
  void Rollback() noexcept;

  // Records a new change: empties the redo list and drops the oldest groups beyond the limit
  // (at the commit, when marked). When it fails, item and the lists are left as they were.
  void Add(TSynUndoItem&& item);
  // Undo and redo are one walk in two directions: back (undo) takes the newest change to
  // undo, which then becomes the next to redo; forward (redo) the other way round.
  bool Can(bool back) const { return back ? CanUndo() : CanRedo(); }
  TSynUndoItem& Peek(bool back) { return items_[back ? Physical(border_ - 1) : border_]; }
  void Step(bool back) noexcept { back ? --border_ : ++border_; }
  // True when the change Peek(back) gives is the only one of its group.
  bool TopIsSingle(bool back) const;

  void Clear();

 private:
  bool HasGap() const { return gapEnd_ > gapBegin_; }
  // Where the k-th change to undo is: past the gap of changes to redo that a new change in the
  // running command went behind.
  std::size_t Physical(std::size_t k) const { return k < gapBegin_ ? k : k + gapEnd_ - gapBegin_; }
  void Trim() noexcept;

  std::deque<TSynUndoItem> items_;
  std::size_t border_ = 0;  // changes to undo
  std::size_t gapBegin_ = 0, gapEnd_ = 0;
  std::uint64_t lastGroup_ = 0;

  bool marked_ = false;
  std::size_t markBorder_ = 0;  // border_ at the mark
  std::size_t added_ = 0;       // changes added since the mark
};

}  // namespace tessary::editor
