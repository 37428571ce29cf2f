// Value types the editor model shares with its view: positions, modes, option sets, change notes.
#pragma once

#include <cstdint>

namespace tessary::editor {

// A position in the text. Both parts count from 1. Char is a character (= byte) column and may
// lie beyond the end of its line; Line may be 1 on a document that holds no lines.
struct TBufferCoord {
  int Char = 1;
  int Line = 1;
  friend constexpr bool operator==(TBufferCoord, TBufferCoord) = default;
};

// Orders positions as they appear in the text (line first, then column).
constexpr bool operator<(TBufferCoord a, TBufferCoord b) {
  return a.Line < b.Line || (a.Line == b.Line && a.Char < b.Char);
}
constexpr bool operator<=(TBufferCoord a, TBufferCoord b) {
  return !(b < a);
}

// Where the caret and the selection's anchor stand; undo and redo put them back.
struct TSynCaretState {
  TBufferCoord Caret{};
  TBufferCoord Anchor{};
};

// How the two ends of the selection are read: a stream, whole lines, or a rectangle.
enum TSynSelectionMode : std::uint8_t { smNormal = 0, smLine = 1, smColumn = 2 };

// Editor options, as bits of TSynEditorOptions.
enum TSynEditorOption : std::uint32_t {
  eoAutoIndent = 1u << 0,
  eoDragDropEditing = 1u << 1,
  eoScrollPastEol = 1u << 2,
  eoShowScrollHint = 1u << 3,
  eoSmartTabs = 1u << 4,
  eoSmartTabDelete = 1u << 5,
  eoGroupUndo = 1u << 6,
  eoTabsToSpaces = 1u << 7,
  eoTrimTrailingSpaces = 1u << 8,
  eoDropFiles = 1u << 9,
  eoScrollPastEof = 1u << 10,
};
using TSynEditorOptions = std::uint32_t;

// The set the editor starts with.
inline constexpr TSynEditorOptions kDefaultEditorOptions =
    eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoSmartTabs |
    eoSmartTabDelete | eoGroupUndo;

// Search options, as bits of TSynSearchOptions.
enum TSynSearchOption : std::uint32_t {
  srMatchCase = 1u << 0,
  srWholeWord = 1u << 1,
  srBackward = 1u << 2,
  srReplace = 1u << 3,
  srReplaceAll = 1u << 4,
};
using TSynSearchOptions = std::uint32_t;

// What a model change means for the view. Lines are 1-based and in the numbering after the
// change. When LinesDelta is not 0 every line from FirstLine to the end has moved (lines were
// inserted when it is positive, removed when negative), so the view repaints from FirstLine down
// and updates its vertical range. Several changes made inside one update are merged into one note.
struct TSynChange {
  int FirstLine = 0;              // 0 when no line's text changed
  int LastLine = 0;               // inclusive; >= FirstLine when FirstLine != 0
  int LinesDelta = 0;             // lines inserted (> 0) or removed (< 0)
  bool CaretMoved = false;        // caret position or insert/overwrite mode changed
  bool SelectionChanged = false;  // selection ends or selection mode changed
  bool Scrolled = false;          // TopLine, LeftChar or the window size changed
  bool ModifiedChanged = false;   // the modified flag changed
  bool Reloaded = false;          // the whole line list was replaced: repaint everything

  bool Any() const {
    return FirstLine != 0 || LinesDelta != 0 || CaretMoved || SelectionChanged || Scrolled ||
           ModifiedChanged || Reloaded;
  }

  // Takes in a later change: the changed lines become one range covering both, the line counts
  // add up, and what either says moved or changed has.
  void Merge(const TSynChange& later) {
    MergeLines(later.FirstLine, later.LastLine, later.LinesDelta);
    CaretMoved = CaretMoved || later.CaretMoved;
    SelectionChanged = SelectionChanged || later.SelectionChanged;
    Scrolled = Scrolled || later.Scrolled;
    ModifiedChanged = ModifiedChanged || later.ModifiedChanged;
    Reloaded = Reloaded || later.Reloaded;
  }
  // Merge of a later change to lines alone (first 0: none changed text), as an edit notes it.
  void MergeLines(int first, int last, int delta) {
    if (first != 0) {
      if (FirstLine == 0) {
        FirstLine = first;
        LastLine = last;
      } else {
        FirstLine = FirstLine < first ? FirstLine : first;
        LastLine = LastLine > last ? LastLine : last;
      }
    }
    LinesDelta += delta;
  }
};

}  // namespace tessary::editor
