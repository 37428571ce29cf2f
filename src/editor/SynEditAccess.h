// The editor's own way into the model's document for writing; for src/editor and its tests only.
#pragma once

#include "SynDocument.h"
#include "SynEditModel.h"

namespace tessary::editor {

// The commands and the search edit the document themselves, each edit inside one of the
// model's transactions so that caret, selection, undo steps and notes stay in step. Everything
// else changes the text through the model's own operations.
struct TSynEditAccess {
  static TSynDocument& Document(TSynEditModel& m) { return m.doc_; }
};

}  // namespace tessary::editor
