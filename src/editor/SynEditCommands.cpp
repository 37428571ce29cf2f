// The editor's commands, each with the exact effect the editor promises its user.
#include "editor/SynEditCommands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "editor/SynEditModel.h"

namespace tessary::editor::commands {

namespace {

using TEdit = TSynEditModel::TTransaction;

// Brackets come in adjacent pairs, each opener at an even index and its closer just after it, so
// MatchBracket can tell direction and partner from the index alone.
constexpr std::string_view kBrackets = "()[]{}<>";

// The command families. Those that change the text edit only through the transaction they are
// given.
void Move(TSynEditModel& m, TSynEditorCommand command);
void TypeChar(TSynEditModel& m, TEdit& edit, std::string_view text);
void DeleteChar(TSynEditModel& m, TEdit& edit);
void DeleteLastChar(TSynEditModel& m, TEdit& edit);
void LineBreak(TSynEditModel& m, TEdit& edit);
void DeleteLine(TSynEditModel& m, TEdit& edit);
void BlockIndent(TSynEditModel& m, TEdit& edit, bool indent);
void GotoMarker(TSynEditModel& m, int n);
void SetMarker(TSynEditModel& m, int n);
void MatchBracket(TSynEditModel& m);
void Scroll(TSynEditModel& m, int delta);
void CopyToClipboard(TSynEditModel& m);
void Paste(TSynEditModel& m);

// The indentation of the nearest line above line that is indented less than indent (an empty
// line counts as 0); 0 when there is none.
int IndentAbove(const TSynEditModel& m, int line, int indent) {
  for (int l = line - 1; l >= 1; --l) {
    int w = LeadingWhite(m.Document().Line(l - 1));
    if (w < indent) return w;
  }
  return 0;
}

}  // namespace

// Counts the leading bytes from 1 to 32 (blanks, tabs and other control bytes), stopping at a NUL
// or any byte above 32; for "\t  x" it returns 3.
int LeadingWhite(std::string_view line) {
  int n = 0;
  while (n < static_cast<int>(line.size())) {
    unsigned char c = static_cast<unsigned char>(line[static_cast<std::size_t>(n)]);
    if (c < 1 || c > 32) break;
    ++n;
  }
  return n;
}

// A column beyond the line's end is clamped to the end, so the caret moves as if it stood there.
// For "foo bar" with the caret at column 8, i is 7, no non-word bytes are skipped, the word is
// skipped back to i = 4, and the result is column 5.
TBufferCoord WordLeftOf(const TSynEditModel& m, TBufferCoord pos) {
  std::string_view s = m.Document().Line(pos.Line - 1);
  std::size_t i = std::min(static_cast<std::size_t>(pos.Char - 1), s.size());
  auto previousLineEnd = [&]() -> TBufferCoord {
    if (pos.Line <= 1) return {1, pos.Line};
    return {static_cast<int>(m.Document().Line(pos.Line - 2).size()) + 1, pos.Line - 1};
  };
  if (i == 0) return pos.Line > 1 ? previousLineEnd() : TBufferCoord{1, pos.Line};
  while (i > 0 && !IsWordByte(static_cast<unsigned char>(s[i - 1]))) --i;
  if (i == 0) return previousLineEnd();
  while (i > 0 && IsWordByte(static_cast<unsigned char>(s[i - 1]))) --i;
  return {static_cast<int>(i) + 1, pos.Line};
}

// From beyond a line's end the caret moves to the first word byte of the next line, or to its
// column 1 when it has none. On the last line it stays put. Otherwise the rest of the current word
// and the gap after it are skipped: in "foo bar", column 2 gives column 5.
TBufferCoord WordRightOf(const TSynEditModel& m, TBufferCoord pos) {
  std::string_view s = m.Document().Line(pos.Line - 1);
  std::size_t i = static_cast<std::size_t>(pos.Char - 1);
  if (i >= s.size()) {
    if (pos.Line >= m.Document().LineCount()) return pos;
    std::string_view next = m.Document().Line(pos.Line);
    std::size_t j = 0;
    while (j < next.size() && !IsWordByte(static_cast<unsigned char>(next[j]))) ++j;
    return {j == next.size() ? 1 : static_cast<int>(j) + 1, pos.Line + 1};
  }
  while (i < s.size() && IsWordByte(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size() && !IsWordByte(static_cast<unsigned char>(s[i]))) ++i;
  return {static_cast<int>(i) + 1, pos.Line};
}

// ---- Dispatch -------------------------------------------------------------------------------

void Execute(TSynEditModel& m, TSynEditorCommand command, char ch) {
  // Movements and bookmarks are dispatched first, then the commands that need no transaction; only
  // those reaching the switch below are run inside one undo step.
  if (IsMovementCommand(command)) {
    Move(m, command);
    return;
  }
  if (command >= ecGotoMarker0 && command <= ecGotoMarker9) {
    GotoMarker(m, command - ecGotoMarker0);
    return;
  }
  if (command >= ecSetMarker0 && command <= ecSetMarker9) {
    SetMarker(m, command - ecSetMarker0);
    return;
  }
  switch (command) {
    case ecSelectAll:
      m.SelectAll();
      return;
    case ecScrollUp:
      Scroll(m, -1);
      return;
    case ecScrollDown:
      Scroll(m, 1);
      return;
    case ecNormalSelect:
      m.SetSelectionMode(smNormal);
      return;
    case ecColumnSelect:
      m.SetSelectionMode(smColumn);
      return;
    case ecLineSelect:
      m.SetSelectionMode(smLine);
      return;
    case ecMatchBracket:
      MatchBracket(m);
      return;
    case ecToggleMode:
      m.SetInsertMode(!m.InsertMode());
      return;
    case ecUndo:
      m.Undo();
      return;
    case ecRedo:
      m.Redo();
      return;
    case ecCopy:
      CopyToClipboard(m);
      return;
    case ecPaste:
      Paste(m);
      return;
    // Tab and Shift+Tab belong to the window's focus handling and never change the text.
    case ecTab:
    case ecShiftTab:
      return;
    default:
      break;
  }
  // Every remaining command opens this undo step, even one that changes nothing; changed only
  // decides whether the view follows the caret.
  TSynEditModel::TTransaction step(m, TSynEditModel::TTransaction::kOneUndoStep);
  TSynDocument& doc = step.Document();
  const bool changed = [&] {
    switch (command) {
      case ecChar:
        TypeChar(m, step, std::string_view(&ch, 1));
        break;
      case ecDeleteChar:
        DeleteChar(m, step);
        break;
      case ecDeleteLastChar:
        DeleteLastChar(m, step);
        break;
      case ecLineBreak:
        LineBreak(m, step);
        break;
      case ecDeleteLine:
        DeleteLine(m, step);
        break;
      case ecBlockIndent:
        BlockIndent(m, step, true);
        break;
      case ecBlockUnindent:
        BlockIndent(m, step, false);
        break;
      case ecCut:
        // Cut does nothing without a selection or a clipboard.
        if (!m.SelAvail() || m.Clipboard() == nullptr) return false;
        CopyToClipboard(m);  // a failed copy raises before anything is deleted
        m.DeleteSelection(crCut);
        break;
      case ecDeleteWord: {
        TBufferCoord c = m.CaretXY();
        // ReplaceText with an empty text rather than DeleteText, the same call DeleteChar uses to
        // join lines, so a caret beyond the line's end joins the next line the same way.
        doc.ReplaceText(c, WordRightOf(m, c), {}, crDeleteWord);
        m.SetCaretAndAnchor(c, c);
        break;
      }
      case ecDeleteLastWord: {
        TBufferCoord c = m.CaretXY();
        TBufferCoord to = WordLeftOf(m, c);
        doc.DeleteText(to, c, crDeleteLastWord);
        m.SetCaretAndAnchor(to, to);
        break;
      }
      case ecDeleteEOL: {
        TBufferCoord c = m.CaretXY();
        doc.DeleteText(c, {doc.LineLength(c.Line) + 1, c.Line}, crDeleteEOL);
        m.SetCaretAndAnchor(c, c);
        break;
      }
      case ecInsertLine: {
        TBufferCoord c = m.CaretXY();
        // The break goes in at the caret, clamped to the line's end, and the caret stays where it
        // was, so the new line opens below it.
        int at = std::min(c.Char, doc.LineLength(c.Line) + 1);
        doc.InsertText({at, c.Line}, "\n", crLineBreak);
        m.SetCaretAndAnchor(c, c);
        break;
      }
      default:
        return false;
    }
    return true;
  }();
  // Committed even when nothing changed.
  step.Commit();
  if (changed) m.EnsureCursorPosVisible();
}

// One typed character, which may be several bytes (a letter with its combining marks), is one undo
// step.
void Type(TSynEditModel& m, std::string_view character) {
  TSynEditModel::TTransaction step(m, TSynEditModel::TTransaction::kOneUndoStep);
  TypeChar(m, step, character);
  step.Commit();
  m.EnsureCursorPosVisible();
}

namespace {

// ---- Movement -------------------------------------------------------------------------------

void Move(TSynEditModel& m, TSynEditorCommand command) {
  const TSynDocument& doc = m.Document();
  // Selecting variants are numbered from ecSelection on, in the same order as the plain movements.
  bool select = command >= ecSelection;
  int base = select ? command - ecSelection : command;
  TBufferCoord c = m.CaretXY();
  int count = std::max(1, doc.LineCount());
  int lines = m.LinesInWindow();
  switch (base) {
    case ecLeft:
      c.Char = std::max(1, c.Char - 1);
      break;
    case ecRight:
      // No limit at the line's end: the caret may stand beyond it.
      c.Char += 1;
      break;
    case ecUp:
      c.Line = std::max(1, c.Line - 1);
      break;
    case ecDown:
      c.Line = std::min(count, c.Line + 1);
      break;
    case ecWordLeft:
      c = WordLeftOf(m, c);
      break;
    case ecWordRight:
      c = WordRightOf(m, c);
      break;
    case ecLineStart:
      c.Char = 1;
      break;
    case ecLineEnd:
      c.Char = doc.LineLength(c.Line) + 1;
      break;
    case ecPageUp:
      // The view and the caret both move a window's height, so the caret keeps its row on screen.
      m.SetTopLine(m.TopLine() - lines);
      c.Line = std::max(1, c.Line - lines);
      break;
    case ecPageDown:
      m.SetTopLine(m.TopLine() + lines);
      c.Line = std::min(count, c.Line + lines);
      break;
    case ecPageTop:
      c.Line = m.TopLine();
      break;
    case ecPageBottom:
      c.Line = std::min(count, m.TopLine() + lines - 1);
      break;
    case ecEditorTop:
      c = {1, 1};
      break;
    case ecEditorBottom:
      c = {doc.LineLength(count) + 1, count};
      break;
    default:
      return;
  }
  m.MoveCaret(c, select);
  m.EnsureCursorPosVisible();
}

void Scroll(TSynEditModel& m, int delta) {
  // TopLine is read back after it is set, so the caret is kept inside the rows the view actually
  // shows; its column is kept.
  m.SetTopLine(m.TopLine() + delta);
  TBufferCoord c = m.CaretXY();
  int first = m.TopLine();
  int last = std::min(std::max(1, m.Document().LineCount()), first + m.LinesInWindow() - 1);
  if (c.Line < first) {
    m.MoveCaret({c.Char, first}, false);
  } else if (c.Line > last) {
    m.MoveCaret({c.Char, last}, false);
  }
}

// ---- Typing and deleting --------------------------------------------------------------------

void TypeChar(TSynEditModel& m, TEdit& edit, std::string_view text) {
  TSynDocument& doc = edit.Document();
  if (text.empty()) return;
  for (char ch : text) {
    const auto uc = static_cast<unsigned char>(ch);
    // A single control byte or DEL rejects the whole text: nothing is typed.
    if (uc < 32 || uc == 127) return;
  }
  // A selection is deleted first, and the text then goes in at the caret through InsertText below.
  if (m.SelAvail()) {
    m.DeleteSelection(crSelDelete);
  } else if (!m.InsertMode() && m.CaretXY().Char <= doc.LineLength(m.CaretXY().Line)) {
    // A letter with its combining marks is one character typed: it takes the place of one.
    TBufferCoord c = m.CaretXY();
    // Overwrite mode replaces one byte at the caret with the whole text; beyond the line's end it
    // inserts instead.
    TBufferCoord end = m.ClampPos(doc.ReplaceText(c, {c.Char + 1, c.Line}, text, crTyping), true);
    m.SetCaretAndAnchor(end, end);
    return;
  }
  // At column 1024 the character still goes in, but the caret stays at the limit.
  TBufferCoord end = m.ClampPos(doc.InsertText(m.CaretXY(), text, crTyping), true);
  m.SetCaretAndAnchor(end, end);
}

void DeleteChar(TSynEditModel& m, TEdit& edit) {
  TSynDocument& doc = edit.Document();
  if (m.SelAvail()) {
    m.DeleteSelection(crSelDelete);
    return;
  }
  TBufferCoord c = m.CaretXY();
  // Inside the line one byte goes. At or beyond the end the next line is joined, and on the last
  // line nothing changes.
  if (c.Char <= doc.LineLength(c.Line)) {
    doc.DeleteText(c, {c.Char + 1, c.Line}, crDeleteChar);
  } else if (c.Line < doc.LineCount()) {
    // Joining at or beyond the end: blanks fill up to the caret's column first.
    doc.ReplaceText(c, {1, c.Line + 1}, {}, crDeleteChar);
  }
  // The caret keeps its place and any selection collapses onto it.
  m.SetCaretAndAnchor(c, c);
}

void DeleteLastChar(TSynEditModel& m, TEdit& edit) {
  TSynDocument& doc = edit.Document();
  if (m.SelAvail()) {
    m.DeleteSelection(crSelDelete);
    return;
  }
  TBufferCoord c = m.CaretXY();
  std::string_view s = doc.Line(c.Line - 1);
  int len = static_cast<int>(s.size());
  bool smart = m.HasOption(eoSmartTabDelete);
  // With smart tab delete, Backspace beyond the end of a line with text jumps to its end. On an
  // empty line it jumps to the indentation of a less-indented line above: with the caret at column
  // 9 and a line above indented 4, IndentAbove(m, line, 8) gives 4, so column 5.
  if (c.Char > len + 1) {
    // Beyond the end only the caret moves.
    TBufferCoord to{c.Char - 1, c.Line};
    if (smart) {
      if (len > 0) {
        to.Char = len + 1;
      } else if (c.Char > 2) {
        to.Char = IndentAbove(m, c.Line, c.Char - 1) + 1;
      }
    }
    m.SetCaretAndAnchor(to, to);
    return;
  }
  // At column 1 the line joins the one above, and the caret lands at that line's old end.
  if (c.Char == 1) {
    if (c.Line <= 1) return;
    TBufferCoord join{doc.LineLength(c.Line - 1) + 1, c.Line - 1};
    doc.DeleteText(join, c, crDeleteLastChar);
    m.SetCaretAndAnchor(join, join);
    return;
  }
  TBufferCoord to{c.Char - 1, c.Line};
  int lead = LeadingWhite(s);
  // With the caret just after the leading white, smart delete goes back to the indentation of a
  // less-indented line above: for "        x" with the caret at column 9 and a line above indented
  // 4, four blanks go and the caret stands at column 5.
  if (smart && lead > 0 && c.Char - 1 == lead) to.Char = IndentAbove(m, c.Line, lead) + 1;
  doc.DeleteText(to, c, crDeleteLastChar);
  m.SetCaretAndAnchor(to, to);
}

void LineBreak(TSynEditModel& m, TEdit& edit) {
  TSynDocument& doc = edit.Document();
  if (m.SelAvail()) m.DeleteSelection(crSelDelete);
  TBufferCoord c = m.CaretXY();
  std::string_view s = doc.Line(c.Line - 1);
  int len = static_cast<int>(s.size());
  // A caret beyond the line's end breaks at the end: the break never brings blanks.
  int at = std::min(c.Char, len + 1);
  TBufferCoord caret{1, c.Line + 1};
  if (!m.HasOption(eoAutoIndent) || (c.Char == 1 && len > 0)) {
    // At column 1 the line moves down with the caret, unindented.
    doc.InsertText({at, c.Line}, "\n", crLineBreak);
  } else if (len == 0) {
    // The caret takes the indentation of the text above, without blanks being typed.
    int indent = 0;
    // The first non-empty line above gives the indentation; the caret then stands beyond the end
    // of the new empty line.
    for (int l = c.Line - 1; l >= 1; --l) {
      std::string_view above = doc.Line(l - 1);
      if (!above.empty()) {
        indent = LeadingWhite(above);
        break;
      }
    }
    doc.InsertText({1, c.Line}, "\n", crLineBreak);
    caret.Char = indent + 1;
  } else {
    // The new line starts with as many blanks as the leading white counted, whatever it held:
    // "\tfoo" gives "\n" and one blank.
    int indent = LeadingWhite(s);
    std::string broken(static_cast<std::size_t>(indent) + 1, ' ');
    broken[0] = '\n';
    doc.InsertText({at, c.Line}, broken, crLineBreak);
    caret.Char = indent + 1;
  }
  m.SetCaretAndAnchor(caret, caret);
}

void DeleteLine(TSynEditModel& m, TEdit& edit) {
  TSynDocument& doc = edit.Document();
  int count = doc.LineCount();
  // A document without lines is left alone.
  if (count == 0) return;
  int line = m.CaretXY().Line;
  if (count == 1) {
    // The only line is emptied, not removed.
    doc.DeleteText({1, 1}, {doc.LineLength(1) + 1, 1}, crDeleteLine);
  } else if (line < count) {
    // The line goes with its break; the caret keeps its line number, which now shows the next
    // line.
    doc.DeleteText({1, line}, {1, line + 1}, crDeleteLine);
  } else {
    // The last line goes with the break before it, and the caret moves up a line.
    doc.DeleteText({doc.LineLength(line - 1) + 1, line - 1}, {doc.LineLength(line) + 1, line},
                   crDeleteLine);
    line = line - 1;
  }
  m.SetCaretAndAnchor({1, line}, {1, line});
}

// ---- Blocks ---------------------------------------------------------------------------------

void BlockIndent(TSynEditModel& m, TEdit& edit, bool indent) {
  TSynDocument& doc = edit.Document();
  if (!m.SelAvail()) return;
  TBufferCoord b = m.BlockBegin(), e = m.BlockEnd();
  int last = e.Line;
  // Outside line mode, a selection ending at column 1 of a later line holds none of that line's
  // text, so that line is left out.
  if (m.SelectionMode() != smLine && e.Char == 1 && e.Line > b.Line) --last;
  int width = m.TabWidth();
  TBufferCoord caret = m.CaretXY(), anchor = m.SelectionAnchor();
  for (int l = b.Line; l <= last; ++l) {
    int shift = 0;
    if (indent) {
      // Every line gets TabWidth blanks at column 1, empty lines too.
      doc.InsertText({1, l}, std::string(static_cast<std::size_t>(width), ' '), crIndent);
      shift = width;
    } else {
      std::string_view s = doc.Line(l - 1);
      int n = 0;
      // At most TabWidth leading blanks go; a tab is never removed.
      while (n < width && n < static_cast<int>(s.size()) && s[static_cast<std::size_t>(n)] == ' ')
        ++n;
      if (n > 0) doc.DeleteText({1, l}, {n + 1, l}, crUnindent);
      shift = -n;
    }
    // Caret and anchor shift with their lines' text, so the selection covers the same characters;
    // neither goes below column 1.
    if (caret.Line == l) caret.Char = std::max(1, caret.Char + shift);
    if (anchor.Line == l) anchor.Char = std::max(1, anchor.Char + shift);
  }
  m.SetCaretAndAnchor(caret, anchor);
}

// ---- Bookmarks and brackets -----------------------------------------------------------------

void GotoMarker(TSynEditModel& m, int n) {
  TBufferCoord pos;
  // A bookmark beyond the last line is ignored.
  if (!m.Document().GetBookmark(n, pos) || pos.Line > m.Document().LineCount()) return;
  int top = m.TopLine(), lines = m.LinesInWindow();
  // A bookmark off screen is brought to the middle of the window.
  if (pos.Line < top || pos.Line > top + lines - 1) m.SetTopLine(pos.Line - lines / 2);
  m.MoveCaret(pos, false);
  m.EnsureCursorPosVisible();
}

void SetMarker(TSynEditModel& m, int n) {
  TBufferCoord c = m.CaretXY();
  TBufferCoord pos;
  // Setting a bookmark on the line it already marks clears it instead.
  if (m.Document().GetBookmark(n, pos) && pos.Line == c.Line) {
    m.ClearBookmark(n);
    return;
  }
  // Other bookmarks on the caret's line are cleared, so the line keeps only n.
  for (int i = 0; i < 10; ++i) {
    if (i != n && m.Document().GetBookmark(i, pos) && pos.Line == c.Line) m.ClearBookmark(i);
  }
  m.SetBookmark(n, c);
}

void MatchBracket(TSynEditModel& m) {
  TBufferCoord c = m.CaretXY();
  std::string_view s = m.Document().Line(c.Line - 1);
  // A caret beyond the line's end stands on no bracket.
  if (c.Char > static_cast<int>(s.size())) return;
  char ch = s[static_cast<std::size_t>(c.Char - 1)];
  std::size_t k = kBrackets.find(ch);
  if (ch == '\0' || k == std::string_view::npos) return;
  bool forward = k % 2 == 0;
  char partner = kBrackets[forward ? k + 1 : k - 1];
  // depth counts nested brackets of the same kind: for "(a(b)c)" from the first '(', depth rises
  // to 2 at index 2, falls to 1 at index 4 and to 0 at index 6, and the caret goes to column 7.
  int depth = 1;
  int line = c.Line;
  long i = c.Char - 1;
  for (;;) {
    std::string_view t = m.Document().Line(line - 1);
    if (forward) {
      for (++i; i < static_cast<long>(t.size()); ++i) {
        char x = t[static_cast<std::size_t>(i)];
        if (x == ch) ++depth;
        if (x == partner && --depth == 0) break;
      }
      if (depth == 0) break;
      // Running off the text without a match leaves the caret where it was.
      if (++line > m.Document().LineCount()) return;
      // -1, so the loop's increment starts the next line at its first byte.
      i = -1;
    } else {
      for (--i; i >= 0; --i) {
        char x = t[static_cast<std::size_t>(i)];
        if (x == ch) ++depth;
        if (x == partner && --depth == 0) break;
      }
      if (depth == 0) break;
      if (--line < 1) return;
      // The line's size, so the loop's decrement starts at its last byte.
      i = static_cast<long>(m.Document().Line(line - 1).size());
    }
  }
  m.MoveCaret({static_cast<int>(i) + 1, line}, false);
  m.EnsureCursorPosVisible();
}

// ---- Clipboard ------------------------------------------------------------------------------

void CopyToClipboard(TSynEditModel& m) {
  // Copy does nothing without a selection or a clipboard.
  if (!m.SelAvail() || m.Clipboard() == nullptr) return;
  m.Clipboard()->SetData(m.ClipboardPrivateBlock());
}

void Paste(TSynEditModel& m) {
  if (m.Clipboard() == nullptr) return;
  TSynSelectionMode mode = smNormal;
  std::string text;
  // The block is read where the clipboard keeps it: the text with its breaks made LF is the
  // one copy made before the document's own, and it goes on to be the undo step's record.
  bool found = false;
  m.Clipboard()->ReadPrivateBlock([&](std::string_view block) {
    // The private block's first byte gives the selection mode, and a value above smColumn is read
    // as smNormal; the text follows it.
    if (block.empty()) return;
    found = true;
    unsigned char b = static_cast<unsigned char>(block[0]);
    mode = b <= smColumn ? static_cast<TSynSelectionMode>(b) : smNormal;
    text = NormalizeBreaks(block.substr(1));
  });
  // Without a private block the plain text is pasted; with neither, nothing.
  if (!found) {
    auto plain = m.Clipboard()->PlainText();
    if (!plain) return;
    text = NormalizeBreaks(std::move(*plain));
  }
  // The selection is deleted first so the paste goes in at the caret it leaves, deletion and
  // insertion making one undo step.
  m.Transact(
      [&] {
        m.DeleteSelection(crPaste);
        switch (mode) {
          case smColumn:
            m.InsertColumnBlock(text, crPaste);
            break;
          case smLine:
            m.InsertLineBlock(std::move(text), crPaste);
            break;
          case smNormal:
            m.InsertPastedText(std::move(text));
            break;
        }
      },
      TSynEditModel::TTransaction::kOneUndoStep);
  m.EnsureCursorPosVisible();
}

}  // namespace

}  // namespace tessary::editor::commands
