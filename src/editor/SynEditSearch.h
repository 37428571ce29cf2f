// Find and replace over the editor's lines, from the caret towards one end of the text.
#pragma once

#include <string_view>

#include "SynEditTypes.h"

namespace tessary::editor {

class TSynEditModel;

// The search behind TSynEditModel::FindAndReplace, with the view scrolling that shows each
// occurrence.
class TSynEditSearch {
 public:
  static int FindAndReplace(TSynEditModel& m, std::string_view find, std::string_view replace,
                            TSynSearchOptions options);

  // Scrolls the view to show an occurrence on line y with the caret on caretLine.
  static void ScrollVertically(TSynEditModel& m, int y, int caretLine);
};

}  // namespace tessary::editor
