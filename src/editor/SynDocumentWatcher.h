// What a document tells those who watch it: one note for each operation that changed it.
#pragma once

#include "SynEditTypes.h"

namespace tessary::editor {

// Hears of every change of a document. Called once at the end of each operation that changed
// something, after the change has been applied and recorded, so a watcher that throws leaves
// text and undo list in step.
class TSynDocumentWatcher {
 public:
  virtual ~TSynDocumentWatcher() = default;
  // Only the line, modified and reload parts of the note are set.
  virtual void DocumentChanged(const TSynChange& change) = 0;
};

}  // namespace tessary::editor
