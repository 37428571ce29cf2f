// The undo and redo lists: the change limit that drops whole groups, the border between them,
// and taking back a failed command's part of them.
#include "editor/SynUndoList.h"

#include <utility>

namespace tessary::editor {

void TSynUndoList::Trim() noexcept {
  // The newest group stays even when it alone is over the limit: dropping part of it would
  // leave a step that cannot be reverted whole.
  while (border_ > kMaxChanges && items_.front().Group != items_[border_ - 1].Group) {
    const std::uint64_t g = items_.front().Group;
    while (border_ > 0 && items_.front().Group == g) {
      items_.pop_front();
      --border_;
    }
  }
}

void TSynUndoList::Mark() {
  marked_ = true;
  markBorder_ = border_;
  added_ = 0;
}

void TSynUndoList::Commit() noexcept {
  marked_ = false;
  if (HasGap()) {
    // Moves the changes behind the gap down; moving a change cannot fail.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(gapBegin_),
                 items_.begin() + static_cast<std::ptrdiff_t>(gapEnd_));
    gapBegin_ = gapEnd_ = 0;
  }
  Trim();
}

void TSynUndoList::Rollback() noexcept {
  if (!marked_) return;
  marked_ = false;
  for (; added_ > 0; --added_) items_.pop_back();
  gapBegin_ = gapEnd_ = 0;
  border_ = markBorder_;
}

void TSynUndoList::Add(TSynUndoItem&& item) {
  if (!marked_) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(border_), items_.end());
    items_.push_back(std::move(item));
    border_ = items_.size();
    Trim();
    return;
  }
  const bool redo = !HasGap() && border_ < items_.size();
  items_.push_back(std::move(item));
  if (redo) {
    gapBegin_ = border_;
    gapEnd_ = items_.size() - 1;
  }
  ++border_;
  ++added_;
}

bool TSynUndoList::TopIsSingle(bool back) const {
  if (back) {
    if (border_ == 0) return false;
    return border_ == 1 ||
           items_[Physical(border_ - 2)].Group != items_[Physical(border_ - 1)].Group;
  }
  if (RedoCount() == 0) return false;
  return border_ + 1 == items_.size() || items_[border_ + 1].Group != items_[border_].Group;
}

void TSynUndoList::Clear() {
  items_.clear();
  border_ = 0;
  gapBegin_ = gapEnd_ = 0;
  if (marked_) Mark();
}

}  // namespace tessary::editor
