// Clipboard payloads and paste in each selection mode, clipboard failures, drag and drop.
#include <gtest/gtest.h>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using test::TMemoryClipboard;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Each mode is copied from the lines abc, defg and h. The memory clipboard makes its plain text by
// dropping the block's first byte, so the block is expected to be the mode byte, then the text
// with CRLF breaks, then a NUL. Line and column copies end every row with a break; a normal copy
// does not.
TEST(SynClipboard, PayloadsOfEachSelectionMode) {
  struct {
    TSynSelectionMode mode;
    TBufferCoord anchor, caret;
    std::string text;
  } cases[] = {
      {smNormal, {2, 1}, {3, 2}, "bc\r\nde"},
      {smNormal, {3, 2}, {2, 1}, "bc\r\nde"},  // a selection made backwards
      {smLine, {2, 1}, {1, 2}, "abc\r\ndefg\r\n"},
      {smColumn, {2, 1}, {4, 3}, "bc\r\nef\r\n"},  // the short third line gives nothing
      {smColumn, {4, 3}, {2, 1}, "bc\r\nef\r\n"},
  };
  for (const auto& c : cases) {
    TSynEditModel m;
    TMemoryClipboard clip;
    m.SetClipboard(&clip);
    test::SetLines(m, {"abc", "defg", "h"});
    m.SetSelectionMode(c.mode);
    m.SetSelection(c.anchor, c.caret);
    m.ExecuteCommand(ecCopy);
    ASSERT_TRUE(clip.plain && clip.block);
    EXPECT_EQ(*clip.plain, c.text + '\0');
    EXPECT_EQ(*clip.block, std::string(1, static_cast<char>(c.mode)) + c.text + '\0');
  }
}

// The copied block is columns 2 to 3 of the first two lines, 23 and bc.
TEST(SynClipboard, ColumnBlockPastesBackAsABlock) {
  TSynEditModel m;
  TMemoryClipboard clip;
  m.SetClipboard(&clip);
  test::SetLines(m, {"12345", "abcde", "ABCDE"});
  m.SetSelectionMode(smColumn);
  m.SetSelection({2, 1}, {4, 2});
  m.ExecuteCommand(ecCopy);
  m.SetSelectionMode(smNormal);
  m.SetCaretXY({7, 2});  // beyond the end: blanks fill, and a line is added below the last
  m.SetCaretXY({1, 3});
  m.ExecuteCommand(ecPaste);
  EXPECT_EQ(LinesOf(m), (Lines{"12345", "abcde", "23ABCDE", "bc"}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{3, 4}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"12345", "abcde", "ABCDE"})) << "one undo step";
  m.SetCaretXY({8, 1});
  m.ExecuteCommand(ecPaste);
  EXPECT_EQ(LinesOf(m), (Lines{"12345  23", "abcde  bc", "ABCDE"}));
}

// Over more lines than the record of a change of many places keeps in one block, with rows
// that fall beyond line ends (filled), empty rows (nothing, not even filling) and rows below
// the last line; undo and redo go back and forth in one step each, carets included.
TEST(SynClipboard, ColumnPasteOverManyLinesIsOneStep) {
  // Three more rows than lines, so the last three rows land on lines the paste adds.
  constexpr int kLines = 5000, kRows = kLines + 3;
  Lines before;
  // Line i holds i % 9 copies of one letter, so some lines are shorter than the paste column and
  // some are empty.
  for (int i = 0; i < kLines; ++i) before.push_back(std::string(std::size_t(i % 9), 'a' + i % 26));
  std::string block(1, static_cast<char>(smColumn));
  for (int r = 0; r < kRows; ++r) {
    if (r > 0) block += "\r\n";
    // Every row with r % 7 == 3 is left empty to check that it adds neither text nor filling.
    if (r % 7 != 3) block += std::to_string(r);
  }
  block += '\0';

  // Every row goes in at display column 5 of its line, filled with blanks up to it.
  Lines after = before;
  // The three added rows start as empty lines and are then filled like any short line.
  after.resize(std::size_t(kRows));
  for (int r = 0; r < kRows; ++r) {
    std::string& line = after[std::size_t(r)];
    if (r % 7 == 3) continue;
    if (line.size() < 4) line.resize(4, ' ');
    // Offset 4 is display column 5 only because the lines hold no tabs.
    line.insert(4, std::to_string(r));
  }

  TSynEditModel m;
  TMemoryClipboard clip;
  m.SetClipboard(&clip);
  test::SetLines(m, before);
  m.SetCaretXY({5, 1});
  clip.block = block;
  m.ExecuteCommand(ecPaste);
  ASSERT_EQ(LinesOf(m), after);
  // The caret ends after the last row's number on line kRows: 5002 has four digits, so the column
  // is 9.
  const TBufferCoord end{5 + int(std::to_string(kRows - 1).size()), kRows};
  EXPECT_EQ(m.CaretXY(), end);

  m.Undo();
  EXPECT_EQ(LinesOf(m), before);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{5, 1}));
  // One undo reaching the loaded text, with nothing left to undo, shows that the whole paste was a
  // single step.
  EXPECT_FALSE(m.Document().CanUndo());
  m.Redo();
  EXPECT_EQ(LinesOf(m), after);
  EXPECT_EQ(m.CaretXY(), end);
  EXPECT_FALSE(m.Document().CanRedo());
  m.Undo();
  EXPECT_EQ(LinesOf(m), before);
}

// Pastes one after another, each undone on its own even where undo runs changes of one kind
// together: a column paste is a step of its own beside a stream paste or another column paste.
TEST(SynClipboard, ColumnPastesAreUndoneOneAtATime) {
  TSynEditModel m;
  // Grouping must be on, or the separate undo steps below would prove nothing.
  ASSERT_TRUE(m.HasOption(eoGroupUndo));
  TMemoryClipboard clip;
  m.SetClipboard(&clip);
  test::SetLines(m, {"ab", "cd"});
  clip.block = "\x02x\r\ny"s + '\0';
  m.SetCaretXY({2, 1});
  // The two-row block goes in at column 2 of both lines, giving axb and cyd. The next paste at
  // column 1 gives xaxb and ycyd.
  m.ExecuteCommand(ecPaste);
  m.SetCaretXY({1, 1});
  m.ExecuteCommand(ecPaste);
  // A stream paste of s follows. Then comes a one-row block z, so every later undo must stop at a
  // paste boundary.
  clip.block = "\x00s"s + '\0';
  m.SetCaretXY({1, 1});
  m.ExecuteCommand(ecPaste);
  clip.block = "\x02z"s + '\0';  // one row: one place
  m.SetCaretXY({1, 1});
  m.ExecuteCommand(ecPaste);
  ASSERT_EQ(LinesOf(m), (Lines{"zsxaxb", "ycyd"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"sxaxb", "ycyd"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"xaxb", "ycyd"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"axb", "cyd"}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"xaxb", "ycyd"}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"sxaxb", "ycyd"}));
}

TEST(SynClipboard, PlainTextPastesAsAStream) {
  TSynEditModel m;
  TMemoryClipboard clip;
  m.SetClipboard(&clip);
  test::SetLines(m, {"abc", "def"});
  // CRLF, a lone CR and a lone LF each count as one break, and the text after the NUL is dropped.
  // The selection from {2,1} to {2,2} is replaced: a keeps its place before X, and ef follows W.
  clip.plain = "X\r\nY\rZ\nW"s + '\0' + "ignored";
  m.SetSelection({2, 1}, {2, 2});
  m.ExecuteCommand(ecPaste);
  EXPECT_EQ(LinesOf(m), (Lines{"aX", "Y", "Z", "Wef"}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{2, 4}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abc", "def"}));
}

TEST(SynClipboard, PastedBreaksOfEveryKindBecomeLineBreaks) {
  const struct {
    std::string plain;
    Lines lines;
  } cases[] = {
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r", {"a", ""}},
      {"\r\n", {"", ""}},
      {"\rx\r", {"", "x", ""}},
      {"one\r\ntwo\rthree\r\n\r\nfour", {"one", "two", "three", "", "four"}},
      {"a\0\rb"s, {"a"}},
      {"\0a"s, {""}},
  };
  for (const auto& c : cases) {
    TSynEditModel m;
    TMemoryClipboard clip;
    m.SetClipboard(&clip);
    test::SetLines(m, {""});
    clip.plain = c.plain;
    m.ExecuteCommand(ecPaste);
    EXPECT_EQ(LinesOf(m), c.lines) << testing::PrintToString(c.plain);
  }
}

TEST(SynClipboard, LineBlockPastesWholeLinesAboveTheCaret) {
  TSynEditModel m;
  TMemoryClipboard clip;
  m.SetClipboard(&clip);
  test::SetLines(m, {"one", "two", "three"});
  m.SetSelectionMode(smLine);
  m.SetSelection({2, 1}, {2, 1});
  // Moving down extends the line selection over lines one and two, so the cut removes both whole
  // lines.
  m.ExecuteCommand(ecSelDown);
  m.ExecuteCommand(ecCut);
  EXPECT_EQ(LinesOf(m), (Lines{"three"}));
  m.SetSelectionMode(smNormal);
  m.SetCaretXY({3, 1});
  // A line block goes in above the caret's line, whatever column the caret is in.
  m.ExecuteCommand(ecPaste);
  EXPECT_EQ(LinesOf(m), (Lines{"one", "two", "three"}));
}

TEST(SynClipboard, NothingSelectedMeansNoCopyNoCut) {
  TSynEditModel m;
  TMemoryClipboard clip;
  clip.plain = "old"s;
  m.SetClipboard(&clip);
  test::SetLines(m, {"abc"});
  m.ExecuteCommand(ecCopy);
  m.ExecuteCommand(ecCut);
  // Without a selection, no write reaches the clipboard, its old text stays, and no undo step is
  // made.
  EXPECT_EQ(clip.writes, 0);
  EXPECT_EQ(*clip.plain, "old");
  EXPECT_FALSE(m.Document().CanUndo());
}

TEST(SynClipboard, FailedCopyCutsNothing) {
  TSynEditModel m;
  TMemoryClipboard clip;
  clip.failCopy = true;
  m.SetClipboard(&clip);
  test::SetLines(m, {"abc"});
  m.SetSelection({1, 1}, {3, 1});
  // SetData throws before the cut changes anything, so the text, the selection and the history are
  // all left as they were.
  EXPECT_THROW(m.ExecuteCommand(ecCut), Exception);
  EXPECT_EQ(LinesOf(m), (Lines{"abc"}));
  EXPECT_TRUE(m.SelAvail());
  EXPECT_FALSE(m.Document().CanUndo());
  // The model is still usable after the error.
  m.ExecuteCommand(ecChar, 'z');
  EXPECT_EQ(LinesOf(m), (Lines{"zc"}));
}

TEST(SynClipboard, FailedPasteChangesNothing) {
  TSynEditModel m;
  TMemoryClipboard clip;
  // failPaste only throws while the block holds data.
  clip.block = "\0x\0"s;
  clip.failPaste = true;
  m.SetClipboard(&clip);
  test::SetLines(m, {"abc"});
  EXPECT_THROW(m.ExecuteCommand(ecPaste), Exception);
  EXPECT_EQ(LinesOf(m), (Lines{"abc"}));
  clip.block.reset();
  clip.failPaste = false;
  // Nothing was ever set as plain text, so with the block reset both formats are empty.
  m.ExecuteCommand(ecPaste);  // an empty clipboard: nothing
  EXPECT_EQ(LinesOf(m), (Lines{"abc"}));
}

// target is given in coordinates of the text before the drop. selAnchor and selCaret are the
// selection over the dropped text afterwards.
struct DropCase {
  const char* name;
  Lines before;
  TBufferCoord anchor, caret, target;
  bool copy;
  Lines after;
  TBufferCoord selAnchor, selCaret;
};

TEST(SynDragDrop, MovesOrCopiesAndSelectsTheDroppedText) {
  const DropCase cases[] = {
      {"move right on the line",
       {"abcdef"},
       {2, 1},
       {4, 1},
       {6, 1},
       false,
       {"adebcf"},
       {4, 1},
       {6, 1}},
      {"move left", {"abcdef"}, {4, 1}, {6, 1}, {1, 1}, false, {"deabcf"}, {1, 1}, {3, 1}},
      {"copy", {"abcdef"}, {2, 1}, {4, 1}, {1, 1}, true, {"bcabcdef"}, {1, 1}, {3, 1}},
      {"move across lines down",
       {"ab", "cd", "ef"},
       {2, 1},
       {2, 2},
       {2, 3},
       false,
       {"ad", "eb", "cf"},
       {2, 2},
       {2, 3}},
      {"move behind the end of a line below",
       {"abc", "de"},
       {1, 1},
       {3, 1},
       {5, 2},
       false,
       {"c", "de  ab"},
       {5, 2},
       {7, 2}},
      {"move onto the end line of the selection",
       {"ab", "cdef"},
       {2, 1},
       {2, 2},
       {4, 2},
       false,
       {"adeb", "cf"},
       {4, 1},
       {2, 2}},
  };
  for (const DropCase& c : cases) {
    TSynEditModel m;
    test::SetLines(m, c.before);
    m.SetSelection(c.anchor, c.caret);
    m.DragDrop(c.target, c.copy);
    EXPECT_EQ(LinesOf(m), c.after) << c.name;
    EXPECT_EQ(m.SelectionAnchor(), c.selAnchor) << c.name;
    EXPECT_EQ(m.CaretXY(), c.selCaret) << c.name;
    m.Undo();
    EXPECT_EQ(LinesOf(m), c.before) << c.name << ": one undo step";
    EXPECT_FALSE(m.Document().CanUndo()) << c.name;
  }
}

TEST(SynDragDrop, DropInsideTheSelectionDoesNothing) {
  TSynEditModel m;
  test::SetLines(m, {"abcdef", "ghi"});
  m.SetSelection({2, 1}, {2, 2});
  // The drop targets are the anchor, a point inside the selection, a point on its last line and
  // its caret end. Each of them is a no-op that records no undo step.
  for (TBufferCoord target :
       {TBufferCoord{2, 1}, TBufferCoord{5, 1}, TBufferCoord{1, 2}, TBufferCoord{2, 2}}) {
    m.DragDrop(target, false);
    EXPECT_EQ(LinesOf(m), (Lines{"abcdef", "ghi"}));
    EXPECT_FALSE(m.Document().CanUndo());
  }
  EXPECT_TRUE(m.IsPointInSelection({4, 1}));
  EXPECT_FALSE(m.IsPointInSelection({1, 1}));
  EXPECT_FALSE(m.IsPointInSelection({3, 2}));
}

TEST(SynDragDrop, ColumnBlockMovesAsABlock) {
  TSynEditModel m;
  test::SetLines(m, {"abcd", "efgh", "ijkl"});
  m.SetSelectionMode(smColumn);
  m.SetSelection({2, 1}, {3, 2});
  // Removing the one-column block shifts column 4 left to column 3, so b and f go back in one
  // column further on. This gives acbd and egfh.
  m.DragDrop({4, 1}, false);
  EXPECT_EQ(LinesOf(m), (Lines{"acbd", "egfh", "ijkl"}));
  // SelText joins the rows with CRLF and ends without a break, unlike the copy payload.
  EXPECT_EQ(m.SelText(), "b\r\nf");
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abcd", "efgh", "ijkl"}));
}

}  // namespace
}  // namespace tessary::editor
