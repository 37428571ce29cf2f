// The undo and redo lists: the change limit that drops whole groups, steps between the lists,
// and taking back a failed command's part of them.
#include "SynUndoList.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tessary::editor {

// A step between the lists and a rollback move items into room reserved for them: that cannot
// fail only while moving an item cannot.
static_assert(std::is_nothrow_move_constructible_v<TSynUndoItem> &&
              std::is_nothrow_move_assignable_v<TSynUndoItem>);

void TSynUndoList::Trim() noexcept {
  // The newest group stays even when it alone is over the limit: dropping part of it would
  // leave a step that cannot be reverted whole.
  while (UndoCount() > kMaxChanges && undo_[first_].Group != undo_.back().Group) {
    const std::uint64_t g = undo_[first_].Group;
    while (first_ < undo_.size() && undo_[first_].Group == g) undo_[first_++] = TSynUndoItem{};
  }
  if (first_ > 0 && first_ * 2 >= undo_.size()) {
    undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
}

void TSynUndoList::Mark() {
  marked_ = true;
  undoMark_ = undo_.size();
  redoMark_ = redo_.size();
  added_ = 0;
  redoSetAside_ = false;
}

void TSynUndoList::Commit() noexcept {
  marked_ = false;
  setAside_.clear();
  redoSetAside_ = false;
  Trim();
}

void TSynUndoList::Rollback() noexcept {
  if (!marked_) return;
  marked_ = false;
  // Each list gets back what came from it, into the room it had then.
  for (; added_ > 0; --added_) undo_.pop_back();
  if (redoSetAside_) {
    redo_.swap(setAside_);
    setAside_.clear();
    redoSetAside_ = false;
  }
  while (redo_.size() > redoMark_) StepToUndo();
  while (undo_.size() > undoMark_ && redo_.size() < redoMark_) StepToRedo();
}

void TSynUndoList::Add(TSynUndoItem&& item) {
  undo_.push_back(std::move(item));
  if (!marked_) {
    redo_.clear();
    Trim();
    return;
  }
  ++added_;
  if (!redo_.empty()) {
    if (redoSetAside_) {
      redo_.clear();
    } else {
      redo_.swap(setAside_);
      redoSetAside_ = true;
    }
  }
}

void TSynUndoList::ReserveSteps() {
  // Grown by half again at least, so that undoing one step after another copies the lists
  // only now and then.
  auto reserve = [](std::vector<TSynUndoItem>& list, std::size_t need) {
    if (list.capacity() < need) list.reserve(std::max(need, list.capacity() + list.capacity() / 2));
  };
  reserve(redo_, redo_.size() + UndoCount());
  reserve(undo_, undo_.size() + redo_.size());
}

void TSynUndoList::StepToRedo() noexcept {
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
}

void TSynUndoList::StepToUndo() noexcept {
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
}

bool TSynUndoList::UndoTopIsSingle() const {
  if (!CanUndo()) return false;
  return UndoCount() == 1 || undo_[undo_.size() - 2].Group != undo_.back().Group;
}

bool TSynUndoList::RedoTopIsSingle() const {
  if (redo_.empty()) return false;
  return redo_.size() == 1 || redo_[redo_.size() - 2].Group != redo_.back().Group;
}

void TSynUndoList::Clear() {
  undo_.clear();
  redo_.clear();
  setAside_.clear();
  first_ = 0;
  if (marked_) Mark();
}

}  // namespace tessary::editor
