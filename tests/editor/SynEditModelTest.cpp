// The model's view side: display columns with tabs, the view's scroll rules, the scroll hint,
// the selection as painted per line, mouse placement, and the change notes.
#include <gtest/gtest.h>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

// A new model holds one empty line rather than none; a line count of zero comes only after Clear,
// as the load tests show.
TEST(SynEditModel, StartsWithOneEmptyLineAndTheDefaultSettings) {
  TSynEditModel m;
  EXPECT_EQ(LinesOf(m), Lines{""});
  EXPECT_EQ(m.Options(), kDefaultEditorOptions);
  EXPECT_FALSE(m.HasOption(eoTabsToSpaces));
  EXPECT_FALSE(m.HasOption(eoTrimTrailingSpaces));
  EXPECT_FALSE(m.HasOption(eoScrollPastEof));
  EXPECT_EQ(m.TabWidth(), 8);
  EXPECT_TRUE(m.InsertMode());
  EXPECT_EQ(m.SelectionMode(), smNormal);
  EXPECT_FALSE(m.Document().Modified());
}

TEST(SynEditModel, DisplayColumnsFollowTabStops) {
  // With a tab width of 8 the tab stops fall on display columns 1, 9 and 17. In "a\t\tb" the tabs
  // cover columns 2 to 8 and 9 to 16, so b (character 4) is at column 17. Past a line's end each
  // character takes one column, so in "\t" character 4 is at 9 + 2 = 11.
  const struct {
    const char* line;
    int ch, col;
  } cases[] = {
      {"\tx", 1, 1},           {"\tx", 2, 9},     {"\tx", 3, 10},
      {"ab\tx", 3, 3},         {"ab\tx", 4, 9},   {"ab\tx", 5, 10},
      {"abcdefgh\tx", 10, 17}, {"a\t\tb", 4, 17}, {"ab", 6, 6},  // beyond the end
      {"\t", 4, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSynEditModel::CharToDisplayColumn(c.line, c.ch, 8), c.col) << c.line << " " << c.ch;
    EXPECT_EQ(TSynEditModel::DisplayToCharColumn(c.line, c.col, 8), c.ch) << c.line << " " << c.col;
  }
  // A column inside a tab gives the tab.
  EXPECT_EQ(TSynEditModel::DisplayToCharColumn("ab\tx", 5, 8), 3);
  // Column 8 is the last column of the tab that spans columns 3 to 8 in "ab\tx", so it maps back
  // to character 3, not to the x.
  EXPECT_EQ(TSynEditModel::DisplayToCharColumn("ab\tx", 8, 8), 3);
  TSynEditModel m;
  test::SetLines(m, {"a\tb"});
  // The first argument is the row and the second the display column: column 6 of "a\tb" lies
  // inside the tab (columns 2 to 8), giving character 2.
  EXPECT_EQ(m.DisplayToBufferPos(1, 6), (TBufferCoord{2, 1}));
  // Row 7 is beyond the single line and is clamped to 1. Column 12 is three past b's column 9, so
  // it gives character 3 + 3 = 6.
  EXPECT_EQ(m.DisplayToBufferPos(7, 12), (TBufferCoord{6, 1})) << "line clamped, column kept";
  EXPECT_EQ(m.DisplayToBufferPos(1, 5000), (TBufferCoord{1024, 1}));
}

TEST(SynEditModel, CaretNeverGoesBeyondColumn1024) {
  TSynEditModel m;
  test::SetLines(m, {std::string(2000, 'x'), "short"});
  m.SetCaretXY({1500, 1});
  // The caret is clamped at 1024, while the line's text itself is not shortened.
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 1}));
  m.ExecuteCommand(ecLineEnd);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 1}));
  m.MouseDown({3000, 2}, false);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 2}));
  EXPECT_EQ(m.Document().Line(0).size(), 2000u) << "the long line is kept whole";
  m.ExecuteCommand(ecSelectAll);
  // The selected text joins lines with CR LF: 2000 characters, 2 for the break and 5 for "short".
  EXPECT_EQ(m.SelText().size(), 2000u + 2 + 5) << "select all reaches the real end";
}

TEST(SynEditModel, TypingOrPastingAtColumn1024KeepsTheCaretThere) {
  // Held keys at the limit must not walk the caret past it, and Right must never move it back.
  TSynEditModel m;
  test::TMemoryClipboard clipboard;
  m.SetClipboard(&clipboard);
  test::SetLines(m, {std::string(2000, 'x'), ""});
  m.SetCaretXY({1024, 1});
  m.ExecuteCommand(ecChar, 'a');
  m.ExecuteCommand(ecChar, 'b');
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 1}));
  // Each character goes in at column 1024 and pushes the earlier one right, so bytes 1021 to 1026
  // read three x, then b (the latest), then a.
  EXPECT_EQ(m.Document().Line(0).substr(1020, 6), "xxxbax");
  m.ExecuteCommand(ecRight);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 1}));

  m.SetCaretXY({1024, 2});
  m.ExecuteCommand(ecChar, 'z');
  // On an empty line the caret at 1024 sits past the end, so 1023 blanks are inserted before the
  // z.
  EXPECT_EQ(m.Document().Line(1), std::string(1023, ' ') + "z") << "filled up to the caret first";
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 2}));

  clipboard.plain = std::string("pasted");
  m.SetCaretXY({1020, 2});
  m.ExecuteCommand(ecPaste);
  // The paste goes in at index 1019, in front of the remaining four blanks and the z. The caret
  // would land at 1026 and is held at 1024.
  EXPECT_EQ(m.Document().Line(1).substr(1019), "pasted    z");
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1024, 2}));
}

TEST(SynEditModel, KeepsTheCaretInView) {
  TSynEditModel m;
  Lines lines(50, "text");
  test::SetLines(m, lines);
  m.SetWindowSize(10, 20);
  m.SetCaretXY({1, 30});
  EXPECT_EQ(m.TopLine(), 21) << "caret on the last visible line";
  m.SetCaretXY({1, 5});
  EXPECT_EQ(m.TopLine(), 5);
  // Typing reaches the right edge: the caret may sit one column past the last visible one,
  // and the next character scrolls so that it is the last visible column.
  m.SetCaretXY({20, 5});
  for (int i = 0; i < 1; ++i) m.ExecuteCommand(ecChar, 'x');
  // The caret is at column 21, one past the last visible column 20, and that alone does not
  // scroll.
  EXPECT_EQ(m.LeftChar(), 1);
  m.ExecuteCommand(ecChar, 'y');
  EXPECT_EQ(m.CaretXY().Char, 22);
  // The visible columns become 3 to 22, so the caret at 22 is the last of them.
  EXPECT_EQ(m.LeftChar(), 3);
  m.ExecuteCommand(ecLineStart);
  EXPECT_EQ(m.LeftChar(), 1);
  m.SetTopLine(100);
  // With 50 lines in a 10-line window the last page starts at 50 - 10 + 1 = 41.
  EXPECT_EQ(m.TopLine(), 41) << "never beyond the last page";
  m.SetWindowSize(60, 20);
  EXPECT_EQ(m.TopLine(), 1);
}

TEST(SynEditModel, DeletingLinesPullsTheViewBackToTheLastPage) {
  TSynEditModel m;
  test::SetLines(m, Lines(30, "x"));
  m.SetWindowSize(10, 20);
  m.ExecuteCommand(ecEditorBottom);
  ASSERT_EQ(m.TopLine(), 21);
  m.SetSelection({1, 5}, {2, 30});
  m.ExecuteCommand(ecDeleteChar);
  EXPECT_EQ(m.Document().LineCount(), 5);
  EXPECT_EQ(m.TopLine(), 1);
}

TEST(SynEditModel, ScrollHint) {
  TSynEditModel m;
  test::SetLines(m, Lines(100, "x"));
  m.SetWindowSize(15, 40);
  // The hint ends at the top line plus the window's 15 lines, capped at the last line: 86 + 15 =
  // 101 becomes 100.
  EXPECT_EQ(m.ScrollHintText(1), "1 - 16");
  EXPECT_EQ(m.ScrollHintText(40), "40 - 55");
  EXPECT_EQ(m.ScrollHintText(86), "86 - 100");
  EXPECT_EQ(m.ScrollHintText(90), "90 - 100");
}

TEST(SynEditModel, SelectionAsPaintedPerLine) {
  TSynEditModel m;
  test::SetLines(m, {"\tabc", "defgh", "ij"});
  m.SetSelection({2, 1}, {3, 3});
  auto line1 = m.SelectionOnLine(1), line2 = m.SelectionOnLine(2), line3 = m.SelectionOnLine(3);
  EXPECT_TRUE(line1.Selected);
  // Character 2 of "\tabc" comes after the tab, so it starts at display column 9.
  EXPECT_EQ(line1.FromColumn, 9);
  EXPECT_EQ(line1.ToColumn, 0) << "runs on past the end";
  EXPECT_EQ(line2.FromColumn, 1);
  EXPECT_EQ(line3.ToColumn, 3);
  m.SetSelectionMode(smColumn);
  m.SetSelection({4, 2}, {2, 3});
  EXPECT_FALSE(m.SelectionOnLine(1).Selected);
  EXPECT_EQ(m.SelectionOnLine(3).FromColumn, 2);
  EXPECT_EQ(m.SelectionOnLine(3).ToColumn, 4);
  EXPECT_EQ(m.SelText(), "ef\r\nj");
  m.SetSelection({3, 2}, {3, 3});
  EXPECT_FALSE(m.SelAvail()) << "a column block of no width";
  m.SetSelection({2, 1}, {2, 3});
  EXPECT_TRUE(m.SelAvail()) << "same character column, but the tab makes the widths differ";
}

TEST(SynEditModel, MouseSelection) {
  TSynEditModel m;
  test::SetLines(m, {"one two", "three"});
  m.MouseDown({5, 1}, false);
  m.MouseMove({3, 2});
  EXPECT_EQ(m.SelText(), "two\r\nth");
  // With the second argument true, the anchor stays where the earlier press put it and only the
  // caret moves, here to 12 on a line of 7 characters.
  m.MouseDown({12, 1}, true);
  EXPECT_EQ(m.SelectionAnchor(), (TBufferCoord{5, 1}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{12, 1})) << "beyond the end of the line";
  m.SelectWordAt({6, 1});
  EXPECT_EQ(m.SelText(), "two");
  // Character 4 is the blank right after "one", and that word is still taken.
  m.SelectWordAt({4, 1});
  EXPECT_EQ(m.SelText(), "one") << "just behind a word";
  m.SelectLine(1);
  // A selected line includes its break, except the last line, which has none.
  EXPECT_EQ(m.SelText(), "one two\r\n");
  m.SelectLine(2);
  EXPECT_EQ(m.SelText(), "three");
}

TEST(SynEditModel, ChangeNotesNameWhatChanged) {
  TSynEditModel m;
  test::SetLines(m, {"a", "b", "c", "d"});
  std::vector<TSynChange> notes;
  m.OnChange = [&](const TSynChange& c) { notes.push_back(c); };

  m.SetCaretXY({2, 2});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].CaretMoved);
  EXPECT_EQ(notes[0].FirstLine, 0);

  notes.clear();
  // The first edit on the unmodified document also flips the modified flag, and that is reported
  // in the same note.
  m.ExecuteCommand(ecChar, 'x');
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].FirstLine, 2);
  EXPECT_EQ(notes[0].LastLine, 2);
  EXPECT_EQ(notes[0].LinesDelta, 0);
  EXPECT_TRUE(notes[0].ModifiedChanged);

  notes.clear();
  m.ExecuteCommand(ecLineBreak);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].FirstLine, 2);
  EXPECT_EQ(notes[0].LinesDelta, 1);

  notes.clear();
  m.SetSelection({1, 1}, {1, 4});
  m.ExecuteCommand(ecDeleteChar);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0].SelectionChanged);
  EXPECT_EQ(notes[1].FirstLine, 1);
  EXPECT_EQ(notes[1].LinesDelta, -3);

  notes.clear();
  m.SetText("x\n");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].Reloaded);

  notes.clear();
  m.ExecuteCommand(ecLeft);  // nothing moves at column 1
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace tessary::editor
