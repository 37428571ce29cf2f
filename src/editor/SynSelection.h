// The selection as a value: its two ends, how they are read, and what that covers of the text.
#pragma once

#include <cstddef>
#include <string>

#include "editor/ColumnRule.h"
#include "editor/SynDocument.h"
#include "editor/SynEditTypes.h"

namespace tessary::editor {

// The part of one line a selection covers, in display columns [FromColumn, ToColumn); ToColumn
// is 0 when the selection runs on to the line's end (the line break is selected).
struct TSynLineSelection {
  bool Selected = false;
  int FromColumn = 0;
  int ToColumn = 0;
};

// Where the selection began (Anchor), where the caret stands (Caret), and how the ends are read:
// a stream, whole lines, or the rectangle between their display columns. Anchor == Caret when
// nothing is selected. What it covers depends on the text and the tab stops, which the queries
// are given.
struct TSynSelection {
  TBufferCoord Anchor{};
  TBufferCoord Caret{};
  TSynSelectionMode Mode = smNormal;

  // The earlier and the later end.
  TBufferCoord Begin() const { return Anchor < Caret ? Anchor : Caret; }
  TBufferCoord End() const { return Anchor < Caret ? Caret : Anchor; }

  // The display columns of a column block's left and right edges (From <= To).
  struct TColumns {
    int From = 1;
    int To = 1;
  };
  TColumns Columns(const TSynDocument& doc, const TColumnRule& rule) const;

  // Whether anything is selected: a column block between two places of one display column is
  // empty however many lines it spans.
  bool Any(const TSynDocument& doc, const TColumnRule& rule) const;
  TSynLineSelection OnLine(int line, const TSynDocument& doc, const TColumnRule& rule) const;
  // Whether pos lies inside the selected text (the drop target test of drag and drop).
  bool Contains(TBufferCoord pos, const TSynDocument& doc, const TColumnRule& rule) const;
  // Appends the selected text, lines separated by CR LF (whole lines each ending with it in line
  // mode), with room reserved for extra more bytes.
  void AppendText(std::string& text, std::size_t extra, const TSynDocument& doc,
                  const TColumnRule& rule) const;
};

}  // namespace tessary::editor
