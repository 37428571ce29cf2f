// The undo and redo lists: the change limit that drops whole groups, and the single-change test.
#include "SynUndoList.h"

#include <utility>

namespace tessary::editor {

void TSynUndoList::Trim(std::deque<TSynUndoItem>& list) {
  // The newest group stays even when it alone is over the limit: dropping part of it would
  // leave a step that cannot be reverted whole.
  while (list.size() > kMaxChanges && list.front().Group != list.back().Group) {
    std::uint64_t g = list.front().Group;
    while (!list.empty() && list.front().Group == g) list.pop_front();
  }
}

void TSynUndoList::Add(TSynUndoItem item) {
  redo_.clear();
  undo_.push_back(std::move(item));
  Trim(undo_);
}

void TSynUndoList::PushUndo(TSynUndoItem item) {
  undo_.push_back(std::move(item));
  Trim(undo_);
}

void TSynUndoList::PushRedo(TSynUndoItem item) {
  redo_.push_back(std::move(item));
  Trim(redo_);
}

TSynUndoItem TSynUndoList::PopUndo() {
  TSynUndoItem item = std::move(undo_.back());
  undo_.pop_back();
  return item;
}

TSynUndoItem TSynUndoList::PopRedo() {
  TSynUndoItem item = std::move(redo_.back());
  redo_.pop_back();
  return item;
}

bool TSynUndoList::TopIsSingle(const std::deque<TSynUndoItem>& list) {
  if (list.empty()) return false;
  return list.size() == 1 || list[list.size() - 2].Group != list.back().Group;
}

bool TSynUndoList::UndoTopIsSingle() const {
  return TopIsSingle(undo_);
}
bool TSynUndoList::RedoTopIsSingle() const {
  return TopIsSingle(redo_);
}

void TSynUndoList::Clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace tessary::editor
