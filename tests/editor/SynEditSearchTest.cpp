// Find and replace: occurrences by the rules, replacing one or all, undo, scrolling to them.
#include <gtest/gtest.h>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

// Describes one search call: the lines and caret before it, what to find and what to put in, the
// count it is expected to return, and the lines, anchor and caret after it.
struct SearchCase {
  const char* name;
  Lines before;
  TBufferCoord caret;
  std::string find, replace;
  TSynSearchOptions options;
  int result;
  Lines after;  // empty: unchanged
  TBufferCoord anchorAfter, caretAfter;
};

constexpr TSynSearchOptions kCase = srMatchCase;

TEST(SynEditSearch, FindsByTheRules) {
  // An occurrence that straddles the caret is passed over: in "abcabc" from caret 2 the one at 1
  // to 3 is skipped and 4 to 6 is found, giving anchor 4 and caret 7. Occurrences are counted from
  // the line start without overlap, so in "aaaa" from caret 2 the pair 1 to 2 straddles it and 3
  // to 4 comes next. In "ba.a.a" the whole-word match at 2 fails on the b in front of it, and the
  // search resumes one character on, finding 4 to 6.
  const SearchCase cases[] = {
      {"empty find", {"abc"}, {1, 1}, "", "", 0, 0, {}, {1, 1}, {1, 1}},
      {"just behind one finds the next",
       {"abc abc abc"},
       {4, 1},
       "abc",
       "",
       0,
       1,
       {},
       {5, 1},
       {8, 1}},
      {"backward on its first character finds the one before",
       {"abc abc abc"},
       {5, 1},
       "abc",
       "",
       srBackward,
       1,
       {},
       {4, 1},
       {1, 1}},
      {"straddling the caret is skipped forward",
       {"abcabc"},
       {2, 1},
       "abc",
       "",
       0,
       1,
       {},
       {4, 1},
       {7, 1}},
      {"straddling the caret is skipped backward",
       {"abcabc"},
       {5, 1},
       "abc",
       "",
       srBackward,
       1,
       {},
       {4, 1},
       {1, 1}},
      {"no wrap forward", {"abc", "xyz"}, {1, 2}, "abc", "", 0, 0, {}, {1, 2}, {1, 2}},
      {"no wrap backward", {"xyz", "abc"}, {1, 1}, "abc", "", srBackward, 0, {}, {1, 1}, {1, 1}},
      {"next line", {"xyz", "  abc"}, {2, 1}, "abc", "", 0, 1, {}, {3, 2}, {6, 2}},
      {"backward from a later line takes a line's last",
       {"abc abc", "x"},
       {1, 2},
       "abc",
       "",
       srBackward,
       1,
       {},
       {8, 1},
       {5, 1}},
      {"caret beyond the end", {"abc", "abc"}, {9, 1}, "abc", "", 0, 1, {}, {1, 2}, {4, 2}},
      {"non-overlapping from the left", {"aaaa"}, {2, 1}, "aa", "", 0, 1, {}, {3, 1}, {5, 1}},
      {"case-insensitive", {"xx abc"}, {1, 1}, "ABC", "", 0, 1, {}, {4, 1}, {7, 1}},
      {"match case", {"xx abc"}, {1, 1}, "ABC", "", kCase, 0, {}, {1, 1}, {1, 1}},
      {"code page lower case", {"caf\xe9"}, {1, 1}, "CAF\xc9", "", 0, 1, {}, {1, 1}, {5, 1}},
      {"longer than the line", {"ab"}, {1, 1}, "abc", "", 0, 0, {}, {1, 1}, {1, 1}},
      {"a failed whole word gives up one character only",
       {"ba.a.a"},
       {1, 1},
       "a.a",
       "",
       srWholeWord,
       1,
       {},
       {4, 1},
       {7, 1}},
  };
  for (const SearchCase& c : cases) {
    TSynEditModel m;
    test::SetLines(m, c.before);
    m.SetCaretXY(c.caret);
    // The return value is the number of occurrences found or replaced, and 0 when there are none.
    // An empty find string also gives 0 and moves nothing.
    EXPECT_EQ(m.FindAndReplace(c.find, c.replace, c.options), c.result) << c.name;
    EXPECT_EQ(LinesOf(m), c.after.empty() ? c.before : c.after) << c.name;
    EXPECT_EQ(m.SelectionAnchor(), c.anchorAfter) << c.name;
    EXPECT_EQ(m.CaretXY(), c.caretAfter) << c.name;
    // A find without replacing never marks the document modified.
    EXPECT_FALSE(m.Document().Modified()) << c.name;
  }
}

// By these cases, letters, digits and the high bytes used continue a word, so "cats", "2cat" and
// "concat" fail. '_', '.' and '!' end a word, so "cat_dog" matches.
TEST(SynEditSearch, WholeWords) {
  const struct {
    const char* line;
    bool found;
  } cases[] = {
      {"cat_dog", true},
      {"cat.dog", true},
      {"cat", true},
      {"a cat!", true},
      {"cats", false},
      {"concat", false},
      {"cat\xe9", false},
      {"\xc0"
       "cat",
       false},
      {"2cat", false},
  };
  for (const auto& c : cases) {
    TSynEditModel m;
    test::SetLines(m, {c.line});
    EXPECT_EQ(m.FindAndReplace("cat", "", srWholeWord) == 1, c.found) << c.line;
  }
}

TEST(SynEditSearch, Replaces) {
  // Replace All starts at the caret and never wraps, so in "ab ab" from caret 3 the first ab
  // stays. Text put in is not searched again, so replacing "a" with "aa" gives 3. After replacing,
  // the anchor and caret both sit just after the last text put in: for example 7 in "x x yy",
  // after the x at 5 is replaced backward.
  const SearchCase cases[] = {
      {"replace all of two letters by one",
       {"aaaa"},
       {1, 1},
       "aa",
       "b",
       srReplaceAll,
       2,
       {"bb"},
       {3, 1},
       {3, 1}},
      {"inserted text is not searched again",
       {"aXa", "a"},
       {1, 1},
       "a",
       "aa",
       srReplaceAll,
       3,
       {"aaXaa", "aa"},
       {3, 2},
       {3, 2}},
      {"replace all from the middle",
       {"ab ab", "ab"},
       {3, 1},
       "ab",
       "X",
       srReplaceAll,
       2,
       {"ab X", "X"},
       {2, 2},
       {2, 2}},
      {"replace all with nothing deletes",
       {"a-b-c"},
       {1, 1},
       "-",
       "",
       srReplaceAll,
       2,
       {"abc"},
       {3, 1},
       {3, 1}},
      {"replace all backward",
       {"ab ab", "ab ab"},
       {6, 2},
       "ab",
       "xyz",
       srReplaceAll | srBackward,
       4,
       {"xyz xyz", "xyz xyz"},
       {4, 1},
       {4, 1}},
      {"replace one leaves the caret behind it",
       {"x x x"},
       {1, 1},
       "x",
       "yy",
       srReplace,
       1,
       {"yy x x"},
       {3, 1},
       {3, 1}},
      {"replace one backward",
       {"x x x"},
       {6, 1},
       "x",
       "yy",
       srReplace | srBackward,
       1,
       {"x x yy"},
       {7, 1},
       {7, 1}},
      {"replace with no occurrence",
       {"abc"},
       {1, 1},
       "q",
       "r",
       srReplaceAll,
       0,
       {},
       {1, 1},
       {1, 1}},
      {"replace all case-insensitive keeps others",
       {"Ab aB ab"},
       {1, 1},
       "AB",
       "c",
       srReplaceAll,
       3,
       {"c c c"},
       {6, 1},
       {6, 1}},
  };
  for (const SearchCase& c : cases) {
    TSynEditModel m;
    test::SetLines(m, c.before);
    m.SetCaretXY(c.caret);
    EXPECT_EQ(m.FindAndReplace(c.find, c.replace, c.options), c.result) << c.name;
    EXPECT_EQ(LinesOf(m), c.after.empty() ? c.before : c.after) << c.name;
    EXPECT_EQ(m.CaretXY(), c.caretAfter) << c.name;
    EXPECT_EQ(m.SelectionAnchor(), c.anchorAfter) << c.name;
    while (m.Document().CanUndo()) m.Undo();
    EXPECT_EQ(LinesOf(m), c.before) << c.name << ": undone";
    while (m.Document().CanRedo()) m.Redo();
    EXPECT_EQ(LinesOf(m), c.after.empty() ? c.before : c.after) << c.name << ": redone";
  }
}

TEST(SynEditSearch, RepeatedReplaceWalksThroughTheText) {
  TSynEditModel m;
  test::SetLines(m, {"x x x"});
  // Options 0 is a plain Find Next: it selects the x at 1 and leaves the caret at 2.
  EXPECT_EQ(m.FindAndReplace("x", "", 0), 1);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{2, 1}));
  // Right after a Find Next the occurrence ends at the caret, so Replace takes the next one.
  EXPECT_EQ(m.FindAndReplace("x", "y", srReplace), 1);
  EXPECT_EQ(LinesOf(m), (Lines{"x y x"}));
  EXPECT_EQ(m.FindAndReplace("x", "y", srReplace), 1);
  // The third x was the last one, so without wrapping the fourth call finds nothing and changes
  // nothing.
  EXPECT_EQ(m.FindAndReplace("x", "y", srReplace), 0);
  EXPECT_EQ(LinesOf(m), (Lines{"x y y"}));
  // A replacement is a deletion and an insertion, not a single change: eoGroupUndo does not run
  // two presses of Replace together, so each Undo takes back one of them.
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"x y x"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"x x x"}));
  // The second undo selects the x at 3 that the first Replace took, with the caret after it at 4.
  EXPECT_EQ(m.SelText(), "x") << "the first replaced occurrence selected again";
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{4, 1}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"x y x"})) << "redo takes one replacement at a time too";
}

TEST(SynEditSearch, ReplaceAllGoesBackInOneStep) {
  // More occurrences than the undo list keeps changes, with and without runs of one kind joined.
  for (bool groupUndo : {true, false}) {
    TSynEditModel m;
    if (!groupUndo) m.SetOptions(m.Options() & ~eoGroupUndo);
    Lines before(1500, "a-a");
    test::SetLines(m, before);
    m.SetCaretXY({2, 1});
    ASSERT_EQ(m.FindAndReplace("a", "bb", srReplaceAll), 2999);
    const Lines after = LinesOf(m);
    EXPECT_EQ(after[0], "a-bb");
    EXPECT_EQ(after[1499], "bb-bb");
    const TBufferCoord caretAfter = m.CaretXY();
    EXPECT_EQ(caretAfter, (TBufferCoord{6, 1500}));

    // One undo takes back all 2999 replacements and leaves nothing more to undo, whether
    // eoGroupUndo is on or off.
    m.Undo();
    EXPECT_EQ(LinesOf(m), before) << "group undo " << groupUndo;
    EXPECT_FALSE(m.Document().CanUndo()) << "group undo " << groupUndo;
    EXPECT_EQ(m.SelText(), "a") << "the first replaced occurrence selected again";
    EXPECT_EQ(m.CaretXY(), (TBufferCoord{4, 1}));
    m.Redo();
    EXPECT_EQ(LinesOf(m), after) << "group undo " << groupUndo;
    EXPECT_EQ(m.CaretXY(), caretAfter);
    EXPECT_FALSE(m.Document().CanRedo());
  }
}

TEST(SynEditSearch, EachReplaceAllIsAStepOfItsOwn) {
  TSynEditModel m;
  test::SetLines(m, {"abc abc", "cab"});
  ASSERT_EQ(m.FindAndReplace("b", "", srReplaceAll), 3);
  // Replace All starts from the caret, so the caret is put back at the start before the second
  // run, which follows the one that left "ac ac" and "ca".
  m.SetCaretXY({1, 1});
  ASSERT_EQ(m.FindAndReplace("c", "C", srReplaceAll | srMatchCase), 3);
  ASSERT_EQ(LinesOf(m), (Lines{"aC aC", "Ca"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"ac ac", "ca"}));
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abc abc", "cab"}));
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"ac ac", "ca"}));
}

TEST(SynEditSearch, ScrollsToTheOccurrence) {
  Lines lines(100, "....");
  for (int l : {44, 45, 50, 51, 55}) lines[static_cast<std::size_t>(l - 1)] = "hit";
  lines[70] = std::string(99, '.') + "hit";
  TSynEditModel m;
  test::SetLines(m, lines);
  // The window is ten rows by forty columns. Moving an occurrence to the middle puts its line on
  // row 5, so top = line - 4: 44 gives 40, 50 gives 46 and 55 gives 51. With caret 103 as the last
  // of forty visible columns, the left column is 103 - 40 + 1 = 64, and caret 100 gives 61.
  m.SetWindowSize(10, 40);
  struct {
    TSynSearchOptions options;
    int top, left;
    TBufferCoord caret;
  } steps[] = {
      {0, 40, 1, {4, 44}},              // far below: to the middle
      {0, 40, 1, {4, 45}},              // inside the view: stays
      {0, 46, 1, {4, 50}},              // on the view's last line: to the middle
      {0, 46, 1, {4, 51}},              //
      {0, 51, 1, {4, 55}},              //
      {0, 67, 64, {103, 71}},           // far right: the caret column becomes the last visible one
      {srBackward, 67, 61, {100, 71}},  // the same occurrence, caret on its first character
      {srBackward, 51, 1, {1, 55}},     // far above: to the middle, back to column 1
  };
  for (const auto& s : steps) {
    ASSERT_EQ(m.FindAndReplace("hit", "", s.options), 1);
    EXPECT_EQ(m.CaretXY(), s.caret);
    EXPECT_EQ(m.TopLine(), s.top) << "line " << s.caret.Line;
    EXPECT_EQ(m.LeftChar(), s.left) << "line " << s.caret.Line;
  }
  m.SetTopLine(46);
  m.SetCaretXY({1, 46});
  ASSERT_EQ(m.FindAndReplace("hit", "", srBackward), 1);
  EXPECT_EQ(m.TopLine(), 45) << "just above the view: it becomes the first line";
  m.SetTopLine(50);
  m.SetCaretXY({1, 50});
  ASSERT_EQ(m.FindAndReplace("hit", "", srBackward), 1);
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 45}));
  EXPECT_EQ(m.TopLine(), 41) << "two or more above: to the middle";
  m.SetCaretXY({1, 99});
  // Whichever line of dots near the end is found, the top stays at most 100 - 10 + 1 = 91.
  EXPECT_EQ(m.FindAndReplace("....", "", 0), 1);
  EXPECT_EQ(m.TopLine(), 91) << "never past the last page";
}

TEST(SynEditSearch, ReplaceAllNotifiesOnce) {
  TSynEditModel m;
  test::SetLines(m, {"a", "b", "a", "c", "a"});
  int notes = 0;
  TSynChange last;
  m.OnChange = [&](const TSynChange& c) {
    ++notes;
    last = c;
  };
  EXPECT_EQ(m.FindAndReplace("a", "z", srReplaceAll), 3);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(last.FirstLine, 1);
  EXPECT_EQ(last.LastLine, 5);
  EXPECT_EQ(last.LinesDelta, 0);
  EXPECT_TRUE(last.CaretMoved);
}

}  // namespace
}  // namespace tessary::editor
