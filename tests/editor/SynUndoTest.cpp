// Undo and redo: what one step takes back under eoGroupUndo, groups kept whole, the limit of
// 1024 changes, caret restored.
#include <gtest/gtest.h>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

void Type(TSynEditModel& m, std::string_view text) {
  for (char c : text) m.ExecuteCommand(ecChar, c);
}

TEST(SynUndo, RunsOfOneKindGoBackInOneStep) {
  TSynEditModel m;
  test::SetLines(m, {"x"});
  m.SetCaretXY({2, 1});
  m.ExecuteCommand(ecLineBreak);
  Type(m, "abc");
  ASSERT_EQ(LinesOf(m), (Lines{"x", "abc"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"x", ""})) << "the typed run";
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"x"})) << "then the line break";
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{2, 1}));
  EXPECT_FALSE(m.Document().CanUndo());
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"x", ""}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"x", "abc"}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{4, 2}));
}

TEST(SynUndo, AChangeOfAnotherKindEndsTheStep) {
  TSynEditModel m;
  test::SetLines(m, {"abcdef"});
  m.SetCaretXY({7, 1});
  m.ExecuteCommand(ecDeleteLastChar);
  m.ExecuteCommand(ecDeleteLastChar);
  m.SetCaretXY({1, 1});
  m.ExecuteCommand(ecDeleteChar);
  m.ExecuteCommand(ecDeleteChar);
  Type(m, "XY");
  ASSERT_EQ(LinesOf(m), (Lines{"XYcd"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"cd"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abcd"})) << "the Delete run";
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abcdef"})) << "the Backspace run";
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{7, 1}));
}

TEST(SynUndo, WithoutGroupUndoEachChangeIsAStep) {
  TSynEditModel m;
  m.SetOptions(m.Options() & ~eoGroupUndo);
  test::SetLines(m, {""});
  Type(m, "abc");
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"ab"}));
}

TEST(SynUndo, ACompoundChangeGoesBackWhole) {
  TSynEditModel m;
  test::SetLines(m, {"hello world"});
  m.SetCaretXY({12, 1});
  Type(m, "!");
  m.SetSelection({1, 1}, {6, 1});
  Type(m, "J");  // replaces the selection: a deletion and an insertion in one group
  ASSERT_EQ(LinesOf(m), (Lines{"J world!"}));
  m.Undo();
  // The typed run goes back together with the group that ended it.
  EXPECT_EQ(LinesOf(m), (Lines{"hello world"}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"hello world!"})) << "redo takes the single run first";
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"J world!"}));
  EXPECT_FALSE(m.Document().CanRedo());
}

TEST(SynUndo, UndoRestoresTheSelection) {
  TSynEditModel m;
  test::SetLines(m, {"abc", "def"});
  m.SetSelection({2, 1}, {2, 2});
  m.ExecuteCommand(ecDeleteChar);
  ASSERT_EQ(LinesOf(m), (Lines{"aef"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abc", "def"}));
  EXPECT_EQ(m.SelectionAnchor(), (TBufferCoord{2, 1}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{2, 2}));
}

TEST(SynUndo, NewChangeEmptiesRedo) {
  TSynEditModel m;
  test::SetLines(m, {""});
  Type(m, "a");
  m.Undo();
  ASSERT_TRUE(m.Document().CanRedo());
  m.ExecuteCommand(ecLineBreak);
  EXPECT_FALSE(m.Document().CanRedo());
}

TEST(SynUndo, KeepsAtMost1024ChangesAndDropsWholeGroups) {
  TSynEditModel m;
  m.SetOptions(m.Options() & ~eoGroupUndo);
  test::SetLines(m, {"", ""});
  // A three-line column paste on two lines is one group of two changes, recorded first: the
  // line added below the last, and the rows put beside the lines.
  test::TMemoryClipboard clip;
  clip.block = std::string(
                   "\x02"
                   "a\r\nb\r\nc",
                   8) +
               '\0';
  m.SetClipboard(&clip);
  m.ExecuteCommand(ecPaste);
  ASSERT_EQ(LinesOf(m), (Lines{"a", "b", "c"}));
  m.SetCaretXY({2, 3});
  for (int i = 0; i < 1023; ++i) m.ExecuteCommand(ecChar, 'x');
  // 1025 changes: the oldest group goes whole, so the paste can no longer be undone at all.
  int steps = 0;
  while (m.Document().CanUndo()) {
    m.Undo();
    ++steps;
  }
  EXPECT_EQ(steps, 1023);
  EXPECT_EQ(LinesOf(m), (Lines{"a", "b", "c"}));

  // Just under the limit everything goes back.
  test::SetLines(m, {""});
  for (int i = 0; i < 1024; ++i) m.ExecuteCommand(ecChar, 'y');
  while (m.Document().CanUndo()) m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{""}));
}

TEST(SynUndo, UndoGroupMakesOneStep) {
  TSynEditModel m;
  test::SetLines(m, {"abc"});
  {
    TSynEditModel::TTransaction group(m, TSynEditModel::TTransaction::kOneUndoStep);
    m.SetSelection({1, 1}, {2, 1});
    m.SetSelText("X");
    m.SetCaretXY({4, 1});
    m.ExecuteCommand(ecLineBreak);
    m.ExecuteCommand(ecChar, 'q');
    group.Commit();
  }
  ASSERT_EQ(LinesOf(m), (Lines{"Xbc", "q"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abc"}));
  EXPECT_FALSE(m.Document().CanUndo());
}

TEST(SynUndo, ModifiedFlagIsSetByChangesOnly) {
  TSynEditModel m;
  test::SetLines(m, {"a"});
  m.SetModified(false);
  m.ExecuteCommand(ecRight);
  m.ExecuteCommand(ecSelectAll);
  EXPECT_FALSE(m.Document().Modified());
  m.ExecuteCommand(ecChar, 'b');
  EXPECT_TRUE(m.Document().Modified());
  m.SetModified(false);
  EXPECT_TRUE(m.Document().CanUndo()) << "clearing the flag keeps the history";
  m.Undo();
  EXPECT_TRUE(m.Document().Modified());
}

}  // namespace
}  // namespace tessary::editor
