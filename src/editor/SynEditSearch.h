// Find and replace over the editor's lines, from the caret towards one end of the text.
#pragma once

#include <string_view>

#include "editor/SynEditTypes.h"

namespace tessary::editor {

class TSynEditModel;

namespace search {

// The search behind TSynEditModel::FindAndReplace, in a transaction of its own that the
// replacements go through.
int FindAndReplace(TSynEditModel& m, std::string_view find, std::string_view replace,
                   TSynSearchOptions options);

// Scrolls the view to show an occurrence on line y with the caret on caretLine.
void ScrollVertically(TSynEditModel& m, int y, int caretLine);

}  // namespace search

}  // namespace tessary::editor
