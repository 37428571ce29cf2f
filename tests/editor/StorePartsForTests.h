// The line list and the index of line starts with their edits open, for their own tests: in the
// program only the text store (TSynText) edits them.
#pragma once

#include "editor/LineStarts.h"
#include "editor/SynLines.h"

namespace tessary::editor {

class TSynLinesForTests : public TSynLines {
 public:
  using TSynLines::BeginJournal;
  using TSynLines::Clear;
  using TSynLines::CommitJournal;
  using TSynLines::Delete;
  using TSynLines::Insert;
  using TSynLines::Load;
  using TSynLines::RewriteInPlace;
  using TSynLines::RollbackJournal;
  using TSynLines::RollbackJournalTo;
  using TSynLines::Set;
  using TSynLines::SetKeepingRoom;
  using TSynLines::Splice;
};

class TLineStartsForTests : public TLineStarts {
 public:
  using TLineStarts::Inserted;
  using TLineStarts::Invalidate;
  using TLineStarts::Removed;
  using TLineStarts::Resized;
  using TLineStarts::TLineStarts;
};

}  // namespace tessary::editor
