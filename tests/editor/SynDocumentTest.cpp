// The document alone: recorded edits with their caret, replacing many places, its watchers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ModelTestUtil.h"
#include "editor/SynDocument.h"

namespace tessary::editor {
namespace {

using Lines = std::vector<std::string>;

// Line takes a zero-based index, while TBufferCoord lines start at 1, so line i here is coordinate
// line i + 1.
Lines LinesOf(const TSynDocument& d) {
  Lines lines;
  for (int i = 0; i < d.LineCount(); ++i) lines.emplace_back(d.Line(i));
  return lines;
}

// Ends every line with "\n", so {"one", "two"} becomes "one\ntwo\n"; the tests then expect LinesOf
// to give back two lines, not a third empty one.
void SetLines(TSynDocument& d, const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  d.SetText(text);
}

// Keeps each note with what the document looked like when it came.
class TRecordingWatcher : public TSynDocumentWatcher {
 public:
  // The watcher adds itself here and removes itself in the destructor, so the document holds it
  // only while it exists.
  explicit TRecordingWatcher(TSynDocument& d) : doc_(d) { doc_.AddWatcher(this); }
  ~TRecordingWatcher() override { doc_.RemoveWatcher(this); }
  // Stores the note, the lines and CanUndo before any throw, so a note whose watcher fails is
  // still counted.
  void DocumentChanged(const TSynChange& change) override {
    notes.push_back(change);
    linesSeen.push_back(LinesOf(doc_));
    couldUndo.push_back(doc_.CanUndo());
    if (throwNext) {
      throwNext = false;
      throw std::runtime_error("watcher failed");
    }
  }

  std::vector<TSynChange> notes;
  std::vector<Lines> linesSeen;
  std::vector<bool> couldUndo;
  // One-shot: cleared before throwing, so only the next note fails.
  bool throwNext = false;

 private:
  TSynDocument& doc_;
};

TEST(SynDocument, UndoAndRedoReturnTheCaretOfTheirStep) {
  TSynDocument d;
  SetLines(d, {"one", "two"});
  TSynCaretState caret{{4, 1}, {1, 1}};
  // The lambda captures caret by reference, so each reassignment below is what the document reads
  // when it asks for the caret.
  d.SetCaretSource([&] { return caret; });
  {
    // kOneUndoStep makes the deletion and the insertion undo and redo together.
    TSynDocument::TTransaction group(d, TSynDocument::TTransaction::kOneUndoStep);
    d.DeleteText({1, 1}, {4, 1}, crInsertText);
    caret = {{1, 1}, {1, 1}};
    EXPECT_EQ(d.InsertText({1, 1}, "a\nb", crInsertText), (TBufferCoord{2, 2}));
    caret = {{2, 2}, {2, 2}};
    group.Commit();
  }
  ASSERT_EQ(LinesOf(d), (Lines{"a", "b", "two"}));
  EXPECT_TRUE(d.Modified());

  std::optional<TSynCaretState> back = d.Undo(true);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(LinesOf(d), (Lines{"one", "two"})) << "the group goes back whole";
  EXPECT_EQ(back->Caret, (TBufferCoord{4, 1})) << "the caret from before the first change";
  EXPECT_EQ(back->Anchor, (TBufferCoord{1, 1}));
  EXPECT_FALSE(d.CanUndo());

  std::optional<TSynCaretState> forth = d.Redo(true);
  ASSERT_TRUE(forth.has_value());
  EXPECT_EQ(LinesOf(d), (Lines{"a", "b", "two"}));
  EXPECT_EQ(forth->Caret, (TBufferCoord{2, 2})) << "the caret where the group ended";
  EXPECT_FALSE(d.Redo(true).has_value()) << "nothing left to redo";
}

TEST(SynDocument, AnUndoStepEndsWithTheCaretOfItsCommit) {
  TSynDocument d;
  SetLines(d, {"one"});
  TSynCaretState caret{{1, 1}, {1, 1}};
  d.SetCaretSource([&] { return caret; });
  TSynDocument::TTransaction group(d, TSynDocument::TTransaction::kOneUndoStep);
  d.InsertText({1, 1}, "ab", crInsertText);
  // Commit, not the last edit, fixes the caret that Redo returns: (3,1)/(2,1) here rather than
  // (1,1).
  caret = {{3, 1}, {2, 1}};  // moved after the last change, before the step ends
  group.Commit();
  d.Undo(true);
  std::optional<TSynCaretState> forth = d.Redo(true);
  ASSERT_TRUE(forth.has_value());
  EXPECT_EQ(forth->Caret, (TBufferCoord{3, 1}));
  EXPECT_EQ(forth->Anchor, (TBufferCoord{2, 1}));

  // A change outside any group returns, both ways, to the caret it was made at.
  caret = {{4, 1}, {1, 1}};
  // Made outside any transaction, so this deletion is its own step; caret (4,1) is current when it
  // happens, and the later (1,1) must not replace it.
  d.DeleteText({1, 1}, {3, 1}, crDeleteChar);
  caret = {{1, 1}, {1, 1}};
  std::optional<TSynCaretState> back = d.Undo(false);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Caret, (TBufferCoord{4, 1}));
  forth = d.Redo(false);
  ASSERT_TRUE(forth.has_value());
  EXPECT_EQ(forth->Caret, (TBufferCoord{4, 1}));
  EXPECT_EQ(forth->Anchor, (TBufferCoord{1, 1}));
}

TEST(SynDocument, TextBeyondALineEndIsFilledOnlyWhenAsked) {
  TSynDocument d;
  SetLines(d, {"ab"});
  // "ab" is 2 long, so columns 3 and 4 are padded with two spaces before "x" lands at column 5.
  d.InsertText({5, 1}, "x", crTyping);
  EXPECT_EQ(LinesOf(d), (Lines{"ab  x"}));
  d.SetFillBeyondEnd(false);
  // With filling off, column 9 is taken as the line's end, column 6 of "ab  x".
  d.InsertText({9, 1}, "y", crTyping);
  EXPECT_EQ(LinesOf(d), (Lines{"ab  xy"})) << "at the line's end instead";
  d.Undo(false);
  d.Undo(false);
  EXPECT_EQ(LinesOf(d), (Lines{"ab"}));
}

// starts are 1-based and in document order; length is the number of bytes replaced at each start.
struct ManyCase {
  const char* name;
  Lines before;
  std::vector<TBufferCoord> starts;
  std::size_t length;
  const char* replacement;
  Lines after;
};

TEST(SynDocument, ReplacingManyIsOneStepThatKeepsEachReplacedPlace) {
  const ManyCase cases[] = {
      {"longer, several on a line",
       {"abab", "xab", "none"},
       {{1, 1}, {3, 1}, {2, 2}},
       2,
       "XYZ",
       {"XYZXYZ", "xXYZ", "none"}},
      {"shorter, down to nothing", {"a--b--c"}, {{2, 1}, {5, 1}}, 2, "", {"abc"}},
      {"places whose bytes differ come back as they were",
       {"Ab aB", "", "AB"},
       {{1, 1}, {4, 1}, {1, 3}},
       2,
       "c",
       {"c c", "", "c"}},
      {"at both ends of a line", {"abXab"}, {{1, 1}, {4, 1}}, 2, "-", {"-X-"}},
  };
  for (const ManyCase& c : cases) {
    TSynDocument d;
    SetLines(d, c.before);
    d.SetModified(false);
    TRecordingWatcher w(d);
    TSynCaretState before{{3, 1}, {1, 1}}, after{{9, 9}, {9, 9}};
    {
      TSynDocument::TTransaction t(d);
      TSynDocument::TReplaceMany r(t, c.length, c.replacement);
      // Lines in any order; the note comes when the transaction ends.
      for (auto k = c.starts.rbegin(); k != c.starts.rend();) {
        std::vector<std::size_t> offsets;
        int line = k->Line;
        for (; k != c.starts.rend() && k->Line == line; ++k)
          offsets.insert(offsets.begin(), static_cast<std::size_t>(k->Char - 1));
        r.ReplaceInLine(line, offsets);
      }
      // The two carets are what Undo and Redo return; after (9,9) lies outside every case's text
      // and still comes back unchanged.
      r.Record(before, after);
      // Nothing is heard until Commit, even after Record.
      EXPECT_TRUE(w.notes.empty()) << c.name;
      t.Commit();
    }
    EXPECT_EQ(LinesOf(d), c.after) << c.name;
    EXPECT_TRUE(d.Modified()) << c.name;
    ASSERT_EQ(w.notes.size(), 1u) << c.name << ": one note for the whole replacement";
    EXPECT_EQ(w.notes[0].FirstLine, c.starts.front().Line) << c.name;
    EXPECT_EQ(w.notes[0].LastLine, c.starts.back().Line) << c.name;
    // No case adds or removes a line break, so the line count is unchanged.
    EXPECT_EQ(w.notes[0].LinesDelta, 0) << c.name;

    std::optional<TSynCaretState> back = d.Undo(true);
    EXPECT_EQ(LinesOf(d), c.before) << c.name << ": undone";
    EXPECT_FALSE(d.CanUndo()) << c.name << ": in one step";
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Caret, before.Caret) << c.name;
    EXPECT_EQ(back->Anchor, before.Anchor) << c.name;

    std::optional<TSynCaretState> forth = d.Redo(true);
    EXPECT_EQ(LinesOf(d), c.after) << c.name << ": redone";
    ASSERT_TRUE(forth.has_value());
    EXPECT_EQ(forth->Caret, after.Caret) << c.name;
    d.Undo(true);
    EXPECT_EQ(LinesOf(d), c.before) << c.name << ": undone again";
  }
}

// "aaa" with "b" at 0, 1, 2 gives "bbb"; "cc" at 0 and 2 then gives "cc" + "b" + "cc" = "ccbcc".
TEST(SynDocument, ReplaceManyStepsDoNotRunTogether) {
  TSynDocument d;
  SetLines(d, {"aaa"});
  auto replace = [&](std::string_view by, const std::vector<std::size_t>& offsets) {
    // The expected "ccbcc" shows that the changes made inside Transact land in the document.
    d.Transact([&](TSynDocument::TTransaction& t) {
      TSynDocument::TReplaceMany r(t, 1, by);
      r.ReplaceInLine(1, offsets);
      r.Record({}, {});
    });
  };
  replace("b", {0, 1, 2});
  replace("cc", {0, 2});
  ASSERT_EQ(LinesOf(d), (Lines{"ccbcc"}));
  d.Undo(true);
  EXPECT_EQ(LinesOf(d), (Lines{"bbb"})) << "only the newest, even with runs of one kind joined";
  d.Undo(true);
  EXPECT_EQ(LinesOf(d), (Lines{"aaa"}));
}

TEST(SynDocument, WatchersHearOnceAnOperationIsRecorded) {
  TSynDocument d;
  SetLines(d, {"one", "two", "three"});
  d.SetModified(false);
  TRecordingWatcher w(d);

  // A deletion and an insertion over several lines: one note, sent with both done.
  d.ReplaceText({2, 1}, {3, 3}, "X\nY", crInsertText);
  ASSERT_EQ(w.notes.size(), 1u);
  EXPECT_EQ(w.notes[0].FirstLine, 1);
  EXPECT_EQ(w.notes[0].LastLine, 2);
  EXPECT_EQ(w.notes[0].LinesDelta, -1);
  EXPECT_TRUE(w.notes[0].ModifiedChanged);
  EXPECT_EQ(w.linesSeen[0], (Lines{"oX", "Yree"}));
  EXPECT_TRUE(w.couldUndo[0]) << "recorded before the watchers hear of it";

  w.notes.clear();
  d.Undo(true);
  ASSERT_EQ(w.notes.size(), 1u);
  EXPECT_EQ(w.notes[0].LinesDelta, 1);

  w.notes.clear();
  // An empty range, (2,1) to (2,1), removes nothing.
  d.DeleteText({2, 1}, {2, 1}, crDeleteChar);
  d.SetModified(true);  // already set
  EXPECT_TRUE(w.notes.empty()) << "nothing changed, nothing heard";

  // A reload is heard as a note with Reloaded set, and the undo history is cleared.
  d.SetText("x\n");
  ASSERT_EQ(w.notes.size(), 1u);
  EXPECT_TRUE(w.notes[0].Reloaded);
  EXPECT_FALSE(d.CanUndo()) << "a reload forgets the history";
}

TEST(SynChange, MergingJoinsLineRangesAddsCountsAndKeepsEveryFlag) {
  struct Case {
    const char* what;
    TSynChange earlier, later, merged;
  };
  const Case cases[] = {
      {"into no line change",
       {},
       {.FirstLine = 4, .LastLine = 6, .LinesDelta = 2},
       {.FirstLine = 4, .LastLine = 6, .LinesDelta = 2}},
      {"a later change above and inside",
       {.FirstLine = 5, .LastLine = 9, .LinesDelta = 1},
       {.FirstLine = 2, .LastLine = 7, .LinesDelta = -3},
       {.FirstLine = 2, .LastLine = 9, .LinesDelta = -2}},
      {"a later change below",
       {.FirstLine = 2, .LastLine = 3},
       {.FirstLine = 8, .LastLine = 8},
       {.FirstLine = 2, .LastLine = 8}},
      {"no line in the later one keeps the range",
       {.FirstLine = 3, .LastLine = 4, .CaretMoved = true},
       {.LinesDelta = -1, .Scrolled = true, .ModifiedChanged = true},
       {.FirstLine = 3,
        .LastLine = 4,
        .LinesDelta = -1,
        .CaretMoved = true,
        .Scrolled = true,
        .ModifiedChanged = true}},
      {"flags are never cleared",
       {.SelectionChanged = true, .Reloaded = true},
       {.CaretMoved = true},
       {.CaretMoved = true, .SelectionChanged = true, .Reloaded = true}},
  };
  for (const Case& c : cases) {
    TSynChange m = c.earlier;
    // Merge changes m in place; the earlier change is the receiver and the later one the argument.
    m.Merge(c.later);
    EXPECT_EQ(m.FirstLine, c.merged.FirstLine) << c.what;
    EXPECT_EQ(m.LastLine, c.merged.LastLine) << c.what;
    EXPECT_EQ(m.LinesDelta, c.merged.LinesDelta) << c.what;
    EXPECT_EQ(m.CaretMoved, c.merged.CaretMoved) << c.what;
    EXPECT_EQ(m.SelectionChanged, c.merged.SelectionChanged) << c.what;
    EXPECT_EQ(m.Scrolled, c.merged.Scrolled) << c.what;
    EXPECT_EQ(m.ModifiedChanged, c.merged.ModifiedChanged) << c.what;
    EXPECT_EQ(m.Reloaded, c.merged.Reloaded) << c.what;
  }
}

TEST(SynDocument, AWatcherThatThrowsLeavesTextAndHistoryInStep) {
  TSynDocument d;
  SetLines(d, {"abc"});
  TRecordingWatcher w(d);
  w.throwNext = true;
  // The exception leaves InsertText, yet the break is applied and recorded, as the next lines
  // check.
  EXPECT_THROW(d.InsertText({2, 1}, "\n", crLineBreak), std::runtime_error);
  EXPECT_EQ(LinesOf(d), (Lines{"a", "bc"}));
  ASSERT_TRUE(d.CanUndo());
  d.Undo(true);
  EXPECT_EQ(LinesOf(d), (Lines{"abc"}));
  d.InsertText({1, 1}, "z", crTyping);
  // Three notes: the failed break, the undo and the "z" insertion.
  EXPECT_EQ(w.notes.size(), 3u) << "each operation after the failure is heard";
}

TEST(SynDocument, BookmarksFollowTheirLines) {
  TSynDocument d;
  SetLines(d, {"a", "b", "c", "d"});
  d.SetBookmark(0, {1, 3});
  d.SetBookmark(1, {1, 4});
  // Shifts both bookmarks down one: 3 to 4 and 4 to 5.
  d.InsertText({1, 1}, "new\n", crInsertText);  // a line above both
  TBufferCoord pos;
  ASSERT_TRUE(d.GetBookmark(0, pos));
  EXPECT_EQ(pos.Line, 4);
  d.DeleteText({2, 2}, {2, 5}, crSelDelete);  // joins lines 2 to 5
  ASSERT_TRUE(d.GetBookmark(0, pos));
  EXPECT_EQ(pos.Line, 2) << "a removed line's bookmark lands on the joined line";
  ASSERT_TRUE(d.GetBookmark(1, pos));
  EXPECT_EQ(pos.Line, 2);
  d.ClearBookmark(1);
  EXPECT_FALSE(d.GetBookmark(1, pos));
  // A slot that was never set reports false, as a cleared one does.
  EXPECT_FALSE(d.GetBookmark(10, pos));
}

}  // namespace
}  // namespace tessary::editor
