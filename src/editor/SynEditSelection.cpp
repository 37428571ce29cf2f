// The editor model's selection: ends and modes, its text, replacing it, mouse and drag and drop.
#include <algorithm>
#include <utility>

#include "LineEnds.h"
#include "SynEditModel.h"

namespace tessary::editor {

namespace {

// Callers rely on the result having LF between lines: InsertColumnBlock splits its rows at '\n',
// and a dropped line block is cut at its final '\n'.
std::string ToLF(std::string_view text) {
  return NormalizeBreaks(text);
}

// Bytes up to 32 (space and tab included) and DEL count as blank. Every other byte, those above
// 127 included, belongs to a word, so SelectWordAt stops only at spaces and control bytes.
bool IsBlank(unsigned char c) {
  return c <= 32 || c == 127;
}

}  // namespace

// ---- Ends and modes -------------------------------------------------------------------------

TBufferCoord TSynEditModel::BlockBegin() const {
  // The two ends are ordered by TBufferCoord's own comparison; when anchor equals caret, either
  // one is returned.
  return anchor_ < caret_ ? anchor_ : caret_;
}
TBufferCoord TSynEditModel::BlockEnd() const {
  return anchor_ < caret_ ? caret_ : anchor_;
}

bool TSynEditModel::SelAvail() const {
  if (anchor_ == caret_) return false;
  // A column block between two places of one column is empty however many lines it spans.
  if (selectionMode_ == smColumn) {
    // The ends are measured on their own lines, so tabs can make equal character columns differ.
    // An anchor at 5,1 and a caret at 5,3 with no tabs give one display column: an empty block
    // over three lines.
    return CharToDisplayColumn(anchor_.Line, anchor_.Char) !=
           CharToDisplayColumn(caret_.Line, caret_.Char);
  }
  return true;
}

void TSynEditModel::SetCaretAndAnchor(TBufferCoord caret, TBufferCoord anchor) {
  Transact([&] {
    // Notes go out only for what actually differs, so an unchanged call reports nothing. The
    // Transact makes a call outside any transaction report once, and lets a call inside one join
    // it.
    if (caret != caret_) NoteCaret();
    if (caret != caret_ || anchor != anchor_) NoteSelection();
    caret_ = caret;
    anchor_ = anchor;
  });
}

void TSynEditModel::MoveCaret(TBufferCoord pos, bool select) {
  // Clamped with limitToMaxWidth, so with eoScrollPastEol the caret may stand beyond the line's
  // end, up to kMaxScrollWidth.
  pos = ClampPos(pos, true);
  // Keeping the old anchor extends the selection; passing pos as anchor collapses it.
  SetCaretAndAnchor(pos, select ? anchor_ : pos);
}

void TSynEditModel::SetCaretXY(TBufferCoord pos) {
  Transact([&] {
    MoveCaret(pos, false);
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::SetSelection(TBufferCoord anchor, TBufferCoord caret) {
  Transact([&] {
    SetCaretAndAnchor(ClampPos(caret, false), ClampPos(anchor, false));
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::ClearSelection() {
  SetCaretAndAnchor(caret_, caret_);
}

void TSynEditModel::SelectAll() {
  Transact([&] {
    // std::max keeps last at 1 when there are no lines. The caret lands one past the last line's
    // final byte, so the whole text is covered.
    int last = std::max(1, doc_.LineCount());
    SetCaretAndAnchor({doc_.LineLength(last) + 1, last}, {1, 1});
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::SetSelectionMode(TSynSelectionMode mode) {
  // An unchanged mode returns early, so no note is sent. The new mode is stored before the note.
  if (mode == selectionMode_) return;
  selectionMode_ = mode;
  Transact([&] { NoteSelection(); });
}

void TSynEditModel::SetInsertMode(bool insert) {
  if (insert == insertMode_) return;
  insertMode_ = insert;
  Transact([&] { NoteCaret(); });
}

TSynEditModel::TLineSelection TSynEditModel::SelectionOnLine(int line) const {
  if (!SelAvail()) return {};
  TBufferCoord b = BlockBegin(), e = BlockEnd();
  if (line < b.Line || line > e.Line) return {};
  switch (selectionMode_) {
    case smLine:
      return {true, 1, 0};
    case smColumn: {
      int c1 = CharToDisplayColumn(anchor_.Line, anchor_.Char);
      int c2 = CharToDisplayColumn(caret_.Line, caret_.Char);
      return {true, std::min(c1, c2), std::max(c1, c2)};
    }
    case smNormal:
      break;
  }
  int from = line == b.Line ? CharToDisplayColumn(line, b.Char) : 1;
  int to = line == e.Line ? CharToDisplayColumn(line, e.Char) : 0;
  // A selection ending at column 1 of its last line covers nothing there (to 1 <= from 1), so that
  // line is reported as unselected.
  if (to != 0 && to <= from) return {};
  return {true, from, to};
}

bool TSynEditModel::IsPointInSelection(TBufferCoord pos) const {
  if (!SelAvail()) return false;
  TBufferCoord b = BlockBegin(), e = BlockEnd();
  if (pos.Line < b.Line || pos.Line > e.Line) return false;
  switch (selectionMode_) {
    case smLine:
      return true;
    case smColumn: {
      int c1 = CharToDisplayColumn(anchor_.Line, anchor_.Char);
      int c2 = CharToDisplayColumn(caret_.Line, caret_.Char);
      int c = CharToDisplayColumn(pos.Line, pos.Char);
      // Both edges are inclusive here and in the normal case, so a drop exactly on an edge of the
      // selection counts as inside.
      return c >= std::min(c1, c2) && c <= std::max(c1, c2);
    }
    case smNormal:
      break;
  }
  return b <= pos && pos <= e;
}

// ---- Selected text --------------------------------------------------------------------------

std::string TSynEditModel::SelText() const {
  std::string text;
  AppendSelText(text, 0);
  return text;
}

// extra is room reserved beyond the text itself; ClipboardPrivateBlock passes 1 for its trailing
// NUL. Column mode is not presized, because its rows are usually short parts of their lines.
void TSynEditModel::AppendSelText(std::string& text, std::size_t extra) const {
  if (!SelAvail()) return;
  TBufferCoord b = BlockBegin(), e = BlockEnd();
  if (selectionMode_ != smColumn) {
    // Sized first, from the line lengths alone, so that a selection of a whole big document is
    // copied once rather than again at every doubling of the string.
    std::size_t size = 0;
    for (int l = b.Line; l <= e.Line; ++l)
      size += static_cast<std::size_t>(doc_.LineLength(l)) + kLineEnd.size();
    text.reserve(text.size() + size + extra);
  }
  switch (selectionMode_) {
    case smLine:
      // The 1-based lines b..e become the 0-based half-open index range b-1..e that doc_.Line
      // takes.
      AppendEndedLines(
          static_cast<std::size_t>(b.Line - 1), static_cast<std::size_t>(e.Line),
          [this](std::size_t i) { return doc_.Line(static_cast<int>(i)); },
          [&text](std::string_view bytes) { text += bytes; });
      return;
    case smColumn: {
      int c1 = CharToDisplayColumn(anchor_.Line, anchor_.Char);
      int c2 = CharToDisplayColumn(caret_.Line, caret_.Char);
      int from = std::min(c1, c2), to = std::max(c1, c2);
      for (int l = b.Line; l <= e.Line; ++l) {
        std::string_view s = doc_.Line(l - 1);
        // CharAt maps each block edge to this line's own character column; minus 1 gives a byte
        // index. A line shorter than the block's left edge contributes nothing, and the right edge
        // is cut at the line's size.
        std::size_t f = static_cast<std::size_t>(columns_.CharAt(s, from).Char - 1);
        std::size_t t = static_cast<std::size_t>(columns_.CharAt(s, to).Char - 1);
        if (f < s.size()) text += s.substr(f, std::min(t, s.size()) - f);
        if (l < e.Line) text += kLineEnd;
      }
      return;
    }
    case smNormal:
      break;
  }
  for (int l = b.Line; l <= e.Line; ++l) {
    std::string_view s = doc_.Line(l - 1);
    // For example, with b at 2,3 and e at 5,3 on "abcdef", f is 1 and t is 4, giving "bcd". The
    // std::min calls cover ends that lie beyond the line's end.
    std::size_t f = l == b.Line ? std::min(s.size(), static_cast<std::size_t>(b.Char - 1)) : 0;
    std::size_t t =
        l == e.Line ? std::min(s.size(), static_cast<std::size_t>(e.Char - 1)) : s.size();
    if (t > f) text += s.substr(f, t - f);
    if (l < e.Line) text += kLineEnd;
  }
}

std::string TSynEditModel::ClipboardPrivateBlock() const {
  if (!SelAvail()) return {};
  // The first byte is the selection mode's value, so a paste can take the block up in the same
  // mode.
  std::string block(1, static_cast<char>(selectionMode_));
  AppendSelText(block, 1);
  block += '\0';
  return block;
}

// ---- Replacing the selection ----------------------------------------------------------------

void TSynEditModel::DeleteSelection(TSynChangeReason reason) {
  if (!SelAvail()) return;
  TBufferCoord b = BlockBegin(), e = BlockEnd();
  switch (selectionMode_) {
    case smLine: {
      int count = doc_.LineCount();
      // Lines below the block remain: deleting from its first line's start to the next line's
      // start takes the block's line breaks too.
      if (e.Line < count) {
        doc_.DeleteText({1, b.Line}, {1, e.Line + 1}, reason);
      } else if (b.Line > 1) {
        doc_.DeleteText({doc_.LineLength(b.Line - 1) + 1, b.Line - 1},
                        {doc_.LineLength(e.Line) + 1, e.Line}, reason);
      } else {
        doc_.DeleteText({1, 1}, {doc_.LineLength(e.Line) + 1, e.Line}, reason);
      }
      // The caret goes to the start of the block's first line, or to the new last line when the
      // tail was removed; std::max guards against an empty text.
      int line = std::min(b.Line, std::max(1, doc_.LineCount()));
      SetCaretAndAnchor({1, line}, {1, line});
      return;
    }
    case smColumn: {
      int c1 = CharToDisplayColumn(anchor_.Line, anchor_.Char);
      int c2 = CharToDisplayColumn(caret_.Line, caret_.Char);
      int from = std::min(c1, c2), to = std::max(c1, c2);
      for (int l = b.Line; l <= e.Line; ++l) {
        int f = DisplayToCharColumn(l, from), t = DisplayToCharColumn(l, to);
        // Each line converts the display columns to its own character columns. Lines ending before
        // the block's left edge are left alone.
        if (f <= doc_.LineLength(l)) doc_.DeleteText({f, l}, {t, l}, reason);
      }
      TBufferCoord corner{DisplayToCharColumn(b.Line, from), b.Line};
      SetCaretAndAnchor(corner, corner);
      return;
    }
    case smNormal:
      break;
  }
  doc_.DeleteText(b, e, reason);
  // b may lie beyond its line's end. ClampPos without limitToMaxWidth brings the caret within the
  // rules it applies there.
  TBufferCoord at = ClampPos(b, false);
  SetCaretAndAnchor(at, at);
}

void TSynEditModel::InsertColumnBlock(std::string_view text, TSynChangeReason reason) {
  // The caret's display column is taken once; each row is placed at that display column on its own
  // line, converted per line because tabs differ.
  int col = CharToDisplayColumn(caret_.Line, caret_.Char);
  int line = caret_.Line;
  TBufferCoord end = caret_;
  std::size_t start = 0;
  // Returns the row from start up to the next LF, or the rest of the text; next is npos for the
  // last row.
  auto nextRow = [&](std::size_t& next) {
    next = text.find('\n', start);
    return text.substr(start, next == std::string_view::npos ? text.npos : next - start);
  };
  if (doc_.LineCount() == 0) {
    // Nothing to put the rows beside: the first of them makes the first line.
    for (;;) {
      std::size_t next;
      std::string_view row = nextRow(next);
      // Every row after the first first appends a break at the end of the last line, so it has a
      // line of its own.
      if (line > doc_.LineCount() && doc_.LineCount() > 0) {
        int last = doc_.LineCount();
        doc_.InsertText({doc_.LineLength(last) + 1, last}, "\n", reason);
      }
      TBufferCoord at{DisplayToCharColumn(line, col), line};
      end = row.empty() ? at : doc_.InsertText(at, row, reason);
      if (next == std::string_view::npos) break;
      start = next + 1;
      ++line;
    }
  } else {
    // The lines the rows reach beyond the end come first, in one change; then every row goes
    // beside its line as one change of many places, however many lines it spans.
    const int rows = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int missing = line + rows - 1 - doc_.LineCount();
    if (missing > 0) {
      int last = doc_.LineCount();
      doc_.InsertText({doc_.LineLength(last) + 1, last},
                      std::string(static_cast<std::size_t>(missing), '\n'), reason);
    }
    doc_.Transact([&](TSynDocument::TTransaction& t) {
      // The rows are gathered in TInsertMany and recorded together by Record, so the whole block
      // is one change. For an empty row, end is the row's own place.
      TSynDocument::TInsertMany many(t, reason);
      for (;;) {
        std::size_t next;
        std::string_view row = nextRow(next);
        TBufferCoord at{DisplayToCharColumn(line, col), line};
        end = row.empty() ? at : many.Insert(at, row);
        if (next == std::string_view::npos) break;
        start = next + 1;
        ++line;
      }
      many.Record();
    });
  }
  end = ClampPos(end, false);
  SetCaretAndAnchor(end, end);
}

void TSynEditModel::InsertLineBlock(std::string text, TSynChangeReason reason) {
  // A trailing LF makes the text end a line, so the caret's line moves down below it. Empty text
  // becomes one empty line.
  if (text.empty() || text.back() != '\n') text += '\n';
  TBufferCoord end = doc_.InsertMovedText({1, caret_.Line}, std::move(text), reason);
  end = ClampPos({1, end.Line}, false);
  SetCaretAndAnchor(end, end);
}

void TSynEditModel::InsertPastedText(std::string&& text) {
  // The text is moved into the document rather than copied. The clamp uses limitToMaxWidth, as for
  // a caret.
  TBufferCoord end = ClampPos(doc_.InsertMovedText(caret_, std::move(text), crPaste), true);
  SetCaretAndAnchor(end, end);
}

void TSynEditModel::SetSelText(std::string_view text) {
  Transact(
      [&] {
        // One undo step covers the deletion and the insertion together. In column mode,
        // DeleteSelection leaves the caret at the block's top-left corner, where the new rows then
        // go.
        DeleteSelection(crInsertText);
        std::string lf = ToLF(text);
        if (selectionMode_ == smColumn) {
          InsertColumnBlock(lf, crInsertText);
        } else {
          TBufferCoord end = ClampPos(doc_.InsertText(caret_, lf, crInsertText), false);
          SetCaretAndAnchor(end, end);
        }
        EnsureCursorPosVisible();
      },
      TTransaction::kOneUndoStep);
}

// ---- Mouse ----------------------------------------------------------------------------------

void TSynEditModel::MouseDown(TBufferCoord pos, bool extend) {
  Transact([&] {
    // With extend the anchor stays, so a shift-click stretches the existing selection.
    MoveCaret(pos, extend);
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::MouseMove(TBufferCoord pos) {
  MouseDown(pos, true);
}

void TSynEditModel::SelectWordAt(TBufferCoord pos) {
  pos = ClampPos(pos, true);
  std::string_view s = doc_.Line(pos.Line - 1);
  std::size_t i = static_cast<std::size_t>(pos.Char - 1);
  if (i > s.size()) i = s.size();
  auto word = [&](std::size_t k) { return !IsBlank(static_cast<unsigned char>(s[k])); };
  std::size_t b = i, e = i;
  // The byte before pos is tried too, so a click just behind a word's last byte still selects it.
  // For "foo bar" at column 4 (the space), i is 3 and byte 2 is 'o'; b falls to 0 and e stays 3,
  // selecting columns 1..4.
  if ((i < s.size() && word(i)) || (i > 0 && word(i - 1))) {
    while (b > 0 && word(b - 1)) --b;
    while (e < s.size() && word(e)) ++e;
  }
  Transact([&] {
    if (e > b) {
      // The caret goes to the word's end and the anchor to its start.
      SetCaretAndAnchor({static_cast<int>(e) + 1, pos.Line}, {static_cast<int>(b) + 1, pos.Line});
    } else {
      SetCaretAndAnchor(pos, pos);
    }
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::SelectLine(int line) {
  line = std::clamp(line, 1, std::max(1, doc_.LineCount()));
  Transact([&] {
    // On any line but the last, the selection runs to the start of the next line, so its break is
    // included; the last line has no break to take.
    TBufferCoord end = line < doc_.LineCount() ? TBufferCoord{1, line + 1}
                                               : TBufferCoord{doc_.LineLength(line) + 1, line};
    SetCaretAndAnchor(end, {1, line});
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::DragDrop(TBufferCoord target, bool copy) {
  if (!HasOption(eoDragDropEditing) || !SelAvail()) return;
  target = ClampPos(target, true);
  if (IsPointInSelection(target)) return;
  Transact(
      [&] {
        // The text and both ends are taken before any deletion, which moves them.
        std::string text = ToLF(SelText());
        TBufferCoord b = BlockBegin(), e = BlockEnd();
        switch (selectionMode_) {
          case smLine: {
            int count = e.Line - b.Line + 1;
            if (!copy) {
              DeleteSelection(crDragDrop);
              if (target.Line > e.Line) target.Line -= count;
            }
            int line = target.Line;
            if (line > doc_.LineCount()) {
              // Dropped below the last line: the lines go behind it.
              int last = doc_.LineCount();
              // A line block's text ends in LF. Moving that LF to the front puts the lines behind
              // the last line without leaving an empty line after them: "x\ny\n" becomes "\nx\ny".
              std::string lines = "\n";
              lines.append(text, 0, text.size() - 1);
              doc_.InsertText({doc_.LineLength(last) + 1, last}, lines, crDragDrop);
              SetCaretAndAnchor({doc_.LineLength(doc_.LineCount()) + 1, doc_.LineCount()},
                                {1, last + 1});
            } else {
              TBufferCoord end = doc_.InsertText({1, line}, text, crDragDrop);
              SetCaretAndAnchor(ClampPos({1, end.Line}, false), {1, line});
            }
            break;
          }
          case smColumn: {
            int c1 = CharToDisplayColumn(anchor_.Line, anchor_.Char);
            int c2 = CharToDisplayColumn(caret_.Line, caret_.Char);
            int from = std::min(c1, c2), width = std::max(c1, c2) - from;
            int col = CharToDisplayColumn(target.Line, target.Char);
            if (!copy) {
              DeleteSelection(crDragDrop);
              // A target right of the block on its own lines moves left by the block's width:
              // block columns 5..9 and target column 12 give column 8.
              if (target.Line >= b.Line && target.Line <= e.Line && col > from) col -= width;
            }
            SetCaretAndAnchor({DisplayToCharColumn(target.Line, col), target.Line},
                              {DisplayToCharColumn(target.Line, col), target.Line});
            InsertColumnBlock(text, crDragDrop);
            int lastLine = target.Line + (e.Line - b.Line);
            // The dropped block ends up selected, from its top-left corner to its bottom-right
            // corner.
            SetCaretAndAnchor({DisplayToCharColumn(lastLine, col + width), lastLine},
                              {DisplayToCharColumn(target.Line, col), target.Line});
            break;
          }
          case smNormal: {
            if (!copy) {
              if (e < target) {
                if (target.Line == e.Line) {
                  // A target on the selection's last line keeps its distance from e, measured from
                  // b: b at 3,2, e at 5,6 and target 10,6 give 8,2.
                  target = {b.Char + (target.Char - e.Char), b.Line};
                } else {
                  target.Line -= e.Line - b.Line;
                }
              }
              DeleteSelection(crDragDrop);
            }
            // Dropped beyond a line's end, filling blanks come first and the text still starts at
            // the target.
            TBufferCoord end = doc_.InsertText(target, text, crDragDrop);
            // The dropped text is left selected, from the target to its end.
            SetCaretAndAnchor(ClampPos(end, false), target);
            break;
          }
        }
        EnsureCursorPosVisible();
      },
      TTransaction::kOneUndoStep);
}

}  // namespace tessary::editor
