// The editor's commands: movement, typing, deleting, line breaks, blocks, bookmarks, brackets,
// each as a table of cases (lines and caret before, commands, lines and caret after).
#include <gtest/gtest.h>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

// Coordinates are 1-based, column first, then line.
struct CommandCase {
  const char* name;
  Lines before;
  TBufferCoord caret;
  std::vector<TSynEditorCommand> commands;
  Lines after;  // empty: the lines must not change
  TBufferCoord caretAfter;
};

// Each case gets a fresh model; the ASSERT checks that the caret was taken as given, including
// places past a line's end such as (1024,1), before any command runs.
void RunCases(const std::vector<CommandCase>& cases, bool overwrite = false) {
  for (const CommandCase& c : cases) {
    TSynEditModel m;
    test::SetLines(m, c.before);
    if (overwrite) m.SetInsertMode(false);
    m.SetCaretXY(c.caret);
    ASSERT_EQ(m.CaretXY(), c.caret) << c.name;
    for (TSynEditorCommand cmd : c.commands) m.ExecuteCommand(cmd);
    EXPECT_EQ(LinesOf(m), c.after.empty() ? c.before : c.after) << c.name;
    EXPECT_EQ(m.CaretXY(), c.caretAfter) << c.name;
  }
}

const Lines kWords = {"foo bar  baz", "", "  qux"};

TEST(SynEditCommands, CaretMovement) {
  RunCases({
      {"left stops at column 1", kWords, {1, 1}, {ecLeft}, {}, {1, 1}},
      {"right goes past the end", kWords, {13, 1}, {ecRight, ecRight}, {}, {15, 1}},
      {"right stops at 1024", kWords, {1024, 1}, {ecRight}, {}, {1024, 1}},
      {"right does not wrap", kWords, {1, 2}, {ecRight}, {}, {2, 2}},
      {"up keeps the column on a shorter line", kWords, {5, 3}, {ecUp}, {}, {5, 2}},
      {"up stops at the first line", kWords, {3, 1}, {ecUp}, {}, {3, 1}},
      {"down stops at the last line", kWords, {3, 3}, {ecDown}, {}, {3, 3}},
      {"word left skips blanks then the word", kWords, {10, 1}, {ecWordLeft}, {}, {5, 1}},
      {"word left from inside a word", kWords, {12, 1}, {ecWordLeft}, {}, {10, 1}},
      {"word left at column 1 goes up", kWords, {1, 3}, {ecWordLeft}, {}, {1, 2}},
      {"word left with only blanks before", kWords, {3, 3}, {ecWordLeft}, {}, {1, 2}},
      {"word left beyond the end counts from it", kWords, {30, 1}, {ecWordLeft}, {}, {10, 1}},
      {"word left at the start of the text", kWords, {1, 1}, {ecWordLeft}, {}, {1, 1}},
      {"word right to the next word", kWords, {2, 1}, {ecWordRight}, {}, {5, 1}},
      {"word right over double blanks", kWords, {5, 1}, {ecWordRight}, {}, {10, 1}},
      {"word right to the end of the line", kWords, {10, 1}, {ecWordRight}, {}, {13, 1}},
      {"word right at the end to an empty line", kWords, {13, 1}, {ecWordRight}, {}, {1, 2}},
      {"word right into the next line's first word", kWords, {1, 2}, {ecWordRight}, {}, {3, 3}},
      {"word right on the last line's end stays", kWords, {9, 3}, {ecWordRight}, {}, {9, 3}},
      {"line end and start", kWords, {4, 1}, {ecLineEnd}, {}, {13, 1}},
      {"line start", kWords, {40, 3}, {ecLineStart}, {}, {1, 3}},
      {"editor bottom", kWords, {4, 1}, {ecEditorBottom}, {}, {6, 3}},
      {"editor top", kWords, {4, 3}, {ecEditorTop}, {}, {1, 1}},
  });
}

TEST(SynEditCommands, SelectionCommandsExtendFromTheAnchor) {
  TSynEditModel m;
  test::SetLines(m, kWords);
  m.SetCaretXY({5, 1});
  m.ExecuteCommand(ecSelRight);
  m.ExecuteCommand(ecSelRight);
  m.ExecuteCommand(ecSelDown);
  EXPECT_EQ(m.SelectionAnchor(), (TBufferCoord{5, 1}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{7, 2}));
  // Line breaks in the selected text come out as "\r\n".
  EXPECT_EQ(m.SelText(), "bar  baz\r\n");
  m.ExecuteCommand(ecSelWordLeft);  // from (7,2): no word before it on the line
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{13, 1}));
  EXPECT_EQ(m.SelText(), "bar  baz");
  // A plain movement drops the selection.
  m.ExecuteCommand(ecLeft);
  EXPECT_FALSE(m.SelAvail());
  m.ExecuteCommand(ecSelectAll);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{6, 3}));
  EXPECT_EQ(m.SelText(), "foo bar  baz\r\n\r\n  qux");
}

TEST(SynEditCommands, PagingAndScrolling) {
  TSynEditModel m;
  Lines lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
  test::SetLines(m, lines);
  m.SetWindowSize(10, 40);
  // From top 1 and caret 1, both move one page: top 11, caret 11.
  m.ExecuteCommand(ecPageDown);
  EXPECT_EQ(m.TopLine(), 11);
  EXPECT_EQ(m.CaretXY().Line, 11);
  m.ExecuteCommand(ecPageBottom);
  // Page bottom puts the caret on the last visible line, 11 + 9 = 20.
  EXPECT_EQ(m.CaretXY().Line, 20);
  m.ExecuteCommand(ecPageTop);
  EXPECT_EQ(m.CaretXY().Line, 11);
  m.ExecuteCommand(ecPageDown);
  m.ExecuteCommand(ecPageDown);
  // The last top line that still fills the view is 30 - 10 + 1 = 21.
  EXPECT_EQ(m.TopLine(), 21) << "never beyond the last page";
  EXPECT_EQ(m.CaretXY().Line, 30);
  m.ExecuteCommand(ecPageUp);
  EXPECT_EQ(m.TopLine(), 11);
  EXPECT_EQ(m.CaretXY().Line, 20);
  // Scrolling keeps the caret unless it would leave the view.
  m.ExecuteCommand(ecScrollDown);
  EXPECT_EQ(m.TopLine(), 12);
  EXPECT_EQ(m.CaretXY().Line, 20);
  m.SetCaretXY({3, 12});
  m.ExecuteCommand(ecScrollDown);
  // The view becomes 13..22, so the caret on 12 is pulled to 13, keeping its column.
  EXPECT_EQ(m.TopLine(), 13);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{3, 13}));
  m.SetCaretXY({3, 22});
  m.ExecuteCommand(ecScrollUp);
  EXPECT_EQ(m.TopLine(), 12);
  // Top 13 shows 13..22; scrolling up to 12 shows 12..21, so the caret on 22 moves to 21.
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{3, 21}));
}

TEST(SynEditCommands, DeletingCharacters) {
  RunCases({
      {"delete under the caret", {"abc"}, {2, 1}, {ecDeleteChar}, {"ac"}, {2, 1}},
      {"delete at the end joins", {"ab", "cd"}, {3, 1}, {ecDeleteChar}, {"abcd"}, {3, 1}},
      {"delete beyond the end fills", {"ab", "cd"}, {5, 1}, {ecDeleteChar}, {"ab  cd"}, {5, 1}},
      {"delete at the end of the last line", {"ab"}, {3, 1}, {ecDeleteChar}, {}, {3, 1}},
      {"backspace", {"abc"}, {3, 1}, {ecDeleteLastChar}, {"ac"}, {2, 1}},
      {"backspace at column 1 joins", {"ab", "cd"}, {1, 2}, {ecDeleteLastChar}, {"abcd"}, {3, 1}},
      {"backspace at the start of the text", {"ab"}, {1, 1}, {ecDeleteLastChar}, {}, {1, 1}},
      {"backspace beyond a line's end", {"ab"}, {6, 1}, {ecDeleteLastChar}, {}, {3, 1}},
      {"backspace one beyond an empty line", {"  a", ""}, {2, 2}, {ecDeleteLastChar}, {}, {1, 2}},
      {"backspace far beyond an empty line", {"    a", ""}, {9, 2}, {ecDeleteLastChar}, {}, {5, 2}},
      {"backspace beyond an empty line, none less", {""}, {9, 1}, {ecDeleteLastChar}, {}, {1, 1}},
      {"smart back to the line above",
       {"    x", "        y"},
       {9, 2},
       {ecDeleteLastChar},
       {"    x", "    y"},
       {5, 2}},
      {"smart with nothing less indented", {"    y"}, {5, 1}, {ecDeleteLastChar}, {"y"}, {1, 1}},
      {"smart: an empty line counts as 0",
       {"  a", "", "      b"},
       {7, 3},
       {ecDeleteLastChar},
       {"  a", "", "b"},
       {1, 3}},
      {"smart only just behind the indentation",
       {"    y"},
       {4, 1},
       {ecDeleteLastChar},
       {"   y"},
       {3, 1}},
      {"delete word with its blanks", {"foo  bar"}, {1, 1}, {ecDeleteWord}, {"bar"}, {1, 1}},
      {"delete word at the end takes the break",
       {"ab", "  cd"},
       {3, 1},
       {ecDeleteWord},
       {"abcd"},
       {3, 1}},
      {"delete last word", {"foo bar"}, {8, 1}, {ecDeleteLastWord}, {"foo "}, {5, 1}},
      {"delete last word at column 1", {"ab", "cd"}, {1, 2}, {ecDeleteLastWord}, {"abcd"}, {3, 1}},
      {"delete to the end of the line", {"abcdef"}, {3, 1}, {ecDeleteEOL}, {"ab"}, {3, 1}},
      {"delete a middle line", {"a", "b", "c"}, {1, 2}, {ecDeleteLine}, {"a", "c"}, {1, 2}},
      {"delete the last line", {"a", "b"}, {2, 2}, {ecDeleteLine}, {"a"}, {1, 1}},
      {"delete the only line empties it", {"abc"}, {2, 1}, {ecDeleteLine}, {""}, {1, 1}},
      {"tab keys type nothing", {"abc"}, {2, 1}, {ecTab, ecShiftTab}, {}, {2, 1}},
  });
}

TEST(SynEditCommands, DeleteLineOnOneEmptyLineRecordsNothing) {
  TSynEditModel m;
  test::SetLines(m, {""});
  // Deleting the only line when it is already empty leaves no undo step and does not set Modified.
  m.ExecuteCommand(ecDeleteLine);
  EXPECT_EQ(LinesOf(m), Lines{""});
  EXPECT_FALSE(m.Document().CanUndo());
  EXPECT_FALSE(m.Document().Modified());
}

TEST(SynEditCommands, LineBreakWithAutoIndent) {
  RunCases({
      {"inside a line", {"    abcd"}, {7, 1}, {ecLineBreak}, {"    ab", "    cd"}, {5, 2}},
      {"inside the indentation", {"    ab"}, {3, 1}, {ecLineBreak}, {"  ", "      ab"}, {5, 2}},
      {"at the end", {"  ab"}, {5, 1}, {ecLineBreak}, {"  ab", "  "}, {3, 2}},
      {"beyond the end", {"  ab"}, {9, 1}, {ecLineBreak}, {"  ab", "  "}, {3, 2}},
      {"tab counts as one", {"\tab"}, {4, 1}, {ecLineBreak}, {"\tab", " "}, {2, 2}},
      {"at column 1 moves the line down", {"  ab"}, {1, 1}, {ecLineBreak}, {"", "  ab"}, {1, 2}},
      {"on an empty line takes the indentation above",
       {"   x", ""},
       {1, 2},
       {ecLineBreak},
       {"   x", "", ""},
       {4, 3}},
      {"empty lines are passed over",
       {"  x", "", ""},
       {1, 3},
       {ecLineBreak},
       {"  x", "", "", ""},
       {3, 4}},
      {"empty document", {""}, {1, 1}, {ecLineBreak}, {"", ""}, {1, 2}},
  });
  TSynEditModel m;
  // Without eoAutoIndent the rest of the line starts at column 1.
  m.SetOptions(m.Options() & ~eoAutoIndent);
  test::SetLines(m, {"    abcd"});
  m.SetCaretXY({7, 1});
  m.ExecuteCommand(ecLineBreak);
  EXPECT_EQ(LinesOf(m), (Lines{"    ab", "cd"}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 2}));
}

TEST(SynEditCommands, Typing) {
  struct {
    const char* name;
    Lines before;
    TBufferCoord caret;
    bool overwrite;
    std::string typed;
    Lines after;
    TBufferCoord caretAfter;
  } cases[] = {
      {"insert", {"abc"}, {2, 1}, false, "XY", {"aXYbc"}, {4, 1}},
      {"beyond the end", {"ab"}, {5, 1}, false, "x", {"ab  x"}, {6, 1}},
      {"overwrite", {"abc"}, {2, 1}, true, "X", {"aXc"}, {3, 1}},
      {"overwrite at the end appends", {"abc"}, {3, 1}, true, "XY", {"abXY"}, {5, 1}},
      {"overwrite beyond the end fills", {"ab"}, {4, 1}, true, "X", {"ab X"}, {5, 1}},
      {"high bytes", {""}, {1, 1}, false, "\xe9\x80", {"\xe9\x80"}, {3, 1}},
      {"control characters are ignored", {"ab"}, {2, 1}, false, "\r\b\x1b\x7f", {"ab"}, {2, 1}},
  };
  for (const auto& c : cases) {
    TSynEditModel m;
    test::SetLines(m, c.before);
    m.SetInsertMode(!c.overwrite);
    m.SetCaretXY(c.caret);
    // Each byte is sent as its own ecChar command.
    for (char ch : c.typed) m.ExecuteCommand(ecChar, ch);
    EXPECT_EQ(LinesOf(m), c.after) << c.name;
    EXPECT_EQ(m.CaretXY(), c.caretAfter) << c.name;
  }
}

TEST(SynEditCommands, TypingReplacesTheSelectionInEveryMode) {
  TSynEditModel m;
  test::SetLines(m, {"hello", "world"});
  m.SetSelection({2, 1}, {4, 1});
  // Columns 2 to 3, "el", are replaced by "X".
  m.ExecuteCommand(ecChar, 'X');
  EXPECT_EQ(LinesOf(m), (Lines{"hXlo", "world"}));
  m.SetSelectionMode(smColumn);
  m.SetSelection({2, 1}, {4, 2});
  m.ExecuteCommand(ecChar, 'Z');
  // Columns 2 and 3 are cut from both lines, "Xl" and "or"; "Z" is typed only on the first line.
  EXPECT_EQ(LinesOf(m), (Lines{"hZo", "wld"}));
  m.SetSelectionMode(smLine);
  m.SetSelection({2, 1}, {2, 1});
  m.ExecuteCommand(ecSelDown);
  m.ExecuteCommand(ecChar, 'Q');
  // In line mode both whole lines are selected and become the single line "Q".
  EXPECT_EQ(LinesOf(m), (Lines{"Q"}));
}

TEST(SynEditCommands, BlockIndentAndUnindent) {
  TSynEditModel m;
  test::SetLines(m, {"a", "b", "c"});
  m.SetSelection({1, 1}, {1, 3});
  m.ExecuteCommand(ecBlockIndent);
  EXPECT_EQ(LinesOf(m), (Lines{"        a", "        b", "c"}))
      << "a last line up to column 1 stays";
  EXPECT_EQ(m.SelectionAnchor(), (TBufferCoord{9, 1}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 3}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"a", "b", "c"})) << "one undo step";

  test::SetLines(m, {"          a", "  b", "\tc", "d"});
  m.SetSelection({4, 1}, {2, 3});
  m.ExecuteCommand(ecBlockUnindent);
  EXPECT_EQ(LinesOf(m), (Lines{"  a", "b", "\tc", "d"}));
  // Anchor column 4 less eight would be below 1, and it ends at column 1.
  EXPECT_EQ(m.SelectionAnchor(), (TBufferCoord{1, 1}));
  m.ClearSelection();
  m.ExecuteCommand(ecBlockIndent);
  EXPECT_EQ(LinesOf(m), (Lines{"  a", "b", "\tc", "d"})) << "nothing without a selection";
}

TEST(SynEditCommands, Bookmarks) {
  TSynEditModel m;
  Lines lines;
  for (int i = 1; i <= 100; ++i) lines.push_back("line " + std::to_string(i));
  test::SetLines(m, lines);
  // The view is ten lines tall, as in PagingAndScrolling.
  m.SetWindowSize(10, 40);
  TBufferCoord pos;
  m.SetCaretXY({3, 50});
  m.ExecuteCommand(ecSetMarker5);
  m.ExecuteCommand(ecSetMarker3);
  // Setting marker 3 on the line already marked 5 removes marker 5.
  EXPECT_FALSE(m.Document().GetBookmark(5, pos)) << "one bookmark a line";
  ASSERT_TRUE(m.Document().GetBookmark(3, pos));
  EXPECT_EQ(pos, (TBufferCoord{3, 50}));
  m.ExecuteCommand(ecEditorTop);
  m.ExecuteCommand(ecGotoMarker3);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{3, 50}));
  EXPECT_EQ(m.TopLine(), 45) << "the line comes to the middle of the view";
  m.ExecuteCommand(ecSetMarker3);
  EXPECT_FALSE(m.Document().GetBookmark(3, pos)) << "pressed again on its line removes it";
  m.ExecuteCommand(ecGotoMarker3);
  // With the marker gone, the goto leaves the caret where it was.
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{3, 50}));

  // Bookmarks follow their lines through edits.
  m.ExecuteCommand(ecSetMarker1);
  m.SetCaretXY({1, 10});
  m.ExecuteCommand(ecLineBreak);
  ASSERT_TRUE(m.Document().GetBookmark(1, pos));
  EXPECT_EQ(pos.Line, 51);
  // A line break at column 1 pushes the bookmarked line down with its text, and undo brings
  // it back; a break further in the line leaves the bookmark where the line starts.
  m.SetCaretXY({1, 51});
  m.ExecuteCommand(ecLineBreak);
  ASSERT_TRUE(m.Document().GetBookmark(1, pos));
  // Line takes a zero-based index, so pos.Line - 1 reads the bookmarked line itself.
  EXPECT_EQ(m.Document().Line(pos.Line - 1), "line 50");
  m.ExecuteCommand(ecUndo);
  ASSERT_TRUE(m.Document().GetBookmark(1, pos));
  EXPECT_EQ(m.Document().Line(pos.Line - 1), "line 50");
  m.SetCaretXY({2, pos.Line});
  m.ExecuteCommand(ecLineBreak);
  ASSERT_TRUE(m.Document().GetBookmark(1, pos));
  // After a break at column 2 the bookmark stays on the first part, "l".
  EXPECT_EQ(m.Document().Line(pos.Line - 1), "l");
  // A bookmark beyond the last line does nothing.
  m.SetText("short\n");
  m.ExecuteCommand(ecGotoMarker1);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 1}));
}

TEST(SynEditCommands, MatchBracket) {
  const Lines text = {"(a <x>", " (b) [", "]", "  c)", "{ )"};
  RunCases({
      {"forward across lines over nested pairs", text, {1, 1}, {ecMatchBracket}, {}, {4, 4}},
      {"backward", text, {4, 4}, {ecMatchBracket}, {}, {1, 1}},
      {"angle brackets", text, {4, 1}, {ecMatchBracket}, {}, {6, 1}},
      {"square brackets across a line", text, {6, 2}, {ecMatchBracket}, {}, {1, 3}},
      {"no partner", text, {1, 5}, {ecMatchBracket}, {}, {1, 5}},
      {"not a bracket", text, {2, 1}, {ecMatchBracket}, {}, {2, 1}},
      {"beyond the end", text, {9, 1}, {ecMatchBracket}, {}, {9, 1}},
  });
}

TEST(SynEditCommands, ToggleModeAndSelectionModes) {
  TSynEditModel m;
  // A new model starts in insert mode and normal selection mode.
  EXPECT_TRUE(m.InsertMode());
  m.ExecuteCommand(ecToggleMode);
  EXPECT_FALSE(m.InsertMode());
  EXPECT_EQ(m.SelectionMode(), smNormal);
  m.ExecuteCommand(ecColumnSelect);
  EXPECT_EQ(m.SelectionMode(), smColumn);
  m.ExecuteCommand(ecLineSelect);
  EXPECT_EQ(m.SelectionMode(), smLine);
  m.ExecuteCommand(ecNormalSelect);
  EXPECT_EQ(m.SelectionMode(), smNormal);
}

}  // namespace
}  // namespace tessary::editor
