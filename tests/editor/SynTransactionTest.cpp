// The model after an exception mid-operation: notes reported, undo steps closed, still usable.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Fails on the first change of the document after being armed, as an allocation or a second
// view on the same document might; the model's own watcher has heard of the change by then.
class TFailingWatcher : public TSynDocumentWatcher {
 public:
  // Disarming before the throw lets later changes, such as the typing that checks recovery, pass
  // through.
  void DocumentChanged(const TSynChange&) override {
    if (armed) {
      armed = false;
      throw std::runtime_error("injected failure");
    }
  }
  bool armed = false;
};

// prepare may be null, as for the Replace cases, and is only called when set.
struct FailCase {
  const char* name;
  Lines before;
  std::function<void(TSynEditModel&, test::TMemoryClipboard&)> prepare;
  std::function<void(TSynEditModel&)> operation;
};

TEST(SynTransaction, AnExceptionMidOperationLeavesTheModelUsable) {
  const FailCase cases[] = {
      {"drag and drop moving text",
       {"abc def"},
       [](TSynEditModel& m, test::TMemoryClipboard&) {
         m.SetSelection({1, 1}, {4, 1});
       },
       [](TSynEditModel& m) {
         m.DragDrop({8, 1}, false);
       }},
      {"drag and drop of a column block",
       {"ab", "cd", "ef"},
       [](TSynEditModel& m, test::TMemoryClipboard&) {
         m.SetSelectionMode(smColumn);
         m.SetSelection({1, 1}, {2, 3});
       },
       [](TSynEditModel& m) {
         m.DragDrop({3, 1}, false);
       }},
      {"one press of Replace",
       {"x x"},
       nullptr,
       [](TSynEditModel& m) { m.FindAndReplace("x", "yy", srReplace); }},
      {"Replace All",
       {"x x", "x"},
       nullptr,
       [](TSynEditModel& m) { m.FindAndReplace("x", "yy", srReplaceAll); }},
      {"pasting a column block",
       {"", "", ""},
       [](TSynEditModel& m, test::TMemoryClipboard& clip) {
         // The literal is split after "\x02" so that "a" is not read as part of the hex escape,
         // and the s suffix keeps the final \0 inside the string.
         clip.block =
             "\x02"
             "a\r\nb\r\nc\0"s;
         m.SetClipboard(&clip);
       },
       [](TSynEditModel& m) { m.ExecuteCommand(ecPaste); }},
      {"typing over a selection",
       {"hello"},
       [](TSynEditModel& m, test::TMemoryClipboard&) {
         m.SetSelection({1, 1}, {3, 1});
       },
       [](TSynEditModel& m) { m.ExecuteCommand(ecChar, 'J'); }},
      {"setting the selected text in column mode",
       {"ab", "cd"},
       [](TSynEditModel& m, test::TMemoryClipboard&) {
         m.SetSelectionMode(smColumn);
         m.SetSelection({1, 1}, {2, 2});
       },
       [](TSynEditModel& m) { m.SetSelText("1\r\n2"); }},
  };
  for (const FailCase& c : cases) {
    TSynEditModel m;
    test::TMemoryClipboard clip;
    // Lines are loaded and prepare runs before the failing watcher is added, so neither reaches
    // it.
    test::SetLines(m, c.before);
    if (c.prepare) c.prepare(m, clip);
    TFailingWatcher failing;
    m.AddWatcher(&failing);
    int notes = 0;
    TSynChange last;
    // Counts the model's reports and keeps the last one, to check what the failed operation still
    // reported.
    m.OnChange = [&](const TSynChange& change) {
      ++notes;
      last = change;
    };

    // Armed only now, so the first document change inside the operation is the one that throws.
    failing.armed = true;
    EXPECT_THROW(c.operation(m), std::runtime_error) << c.name;
    EXPECT_EQ(notes, 1) << c.name << ": what was done before the failure is reported";
    // Lines count from 1, so a non-zero FirstLine shows that the note carried a real line.
    EXPECT_NE(last.FirstLine, 0) << c.name;
    // The part-done lines, which the first Undo below has to come back to.
    const Lines partial = LinesOf(m);
    EXPECT_NE(partial, c.before) << c.name << ": the failure came after a change";

    // The next change is reported on its own and makes an undo step of its own.
    m.ClearSelection();
    notes = 0;
    m.ExecuteCommand(ecChar, 'q');
    EXPECT_EQ(notes, 1) << c.name;
    // The note for the 'q' covers the caret's line, where it was typed.
    EXPECT_EQ(last.FirstLine, m.CaretXY().Line) << c.name;
    m.Undo();
    EXPECT_EQ(LinesOf(m), partial) << c.name << ": only the typing goes back";
    // The second Undo takes back everything the failed operation did as one step.
    m.Undo();
    EXPECT_EQ(LinesOf(m), c.before) << c.name << ": then the broken operation, whole";
    // failing is declared after m and so is destroyed first; removing it keeps m from holding a
    // pointer to it.
    m.RemoveWatcher(&failing);
  }
}

TEST(SynTransaction, AViewThatThrowsOnANoteDoesNotStopLaterNotes) {
  TSynEditModel m;
  test::SetLines(m, {"abc"});
  bool fail = true;
  int notes = 0;
  m.OnChange = [&](const TSynChange&) {
    ++notes;
    // Only the first note throws; the flag is cleared before the throw so the next note goes
    // through.
    if (fail) {
      fail = false;
      throw std::runtime_error("view failed");
    }
  };
  EXPECT_THROW(m.ExecuteCommand(ecChar, 'x'), std::runtime_error);
  // The 'x' stayed in despite the throw, since the lines below start with "xy".
  m.ExecuteCommand(ecChar, 'y');
  EXPECT_EQ(notes, 2);
  EXPECT_EQ(LinesOf(m), (Lines{"xyabc"}));
  // A throwing view does not split the run: 'x' and 'y' go back in one step.
  m.Undo();
  EXPECT_EQ(LinesOf(m), (Lines{"abc"})) << "the typed run goes back whole";
  EXPECT_EQ(notes, 3);
}

TEST(SynTransaction, TransactionsNestAndReportOnceAtTheOutermost) {
  TSynEditModel m;
  test::SetLines(m, {"a", "b"});
  int notes = 0;
  m.OnChange = [&](const TSynChange&) { ++notes; };
  {
    TSynEditModel::TTransaction outer(m, TSynEditModel::TTransaction::kOneUndoStep);
    // Column 2 is after "a", so the 'x' gives "ax".
    m.SetCaretXY({2, 1});
    m.ExecuteCommand(ecChar, 'x');
    {
      TSynEditModel::TTransaction inner(m);
      m.SetCaretXY({1, 2});
      m.ExecuteCommand(ecLineBreak);
      inner.Commit();
    }
    // The inner Commit reports nothing while the outer transaction is still open.
    EXPECT_EQ(notes, 0);
    outer.Commit();
  }
  EXPECT_EQ(notes, 1);
  ASSERT_EQ(LinesOf(m), (Lines{"ax", "", "b"}));
  m.Undo();
  // kOneUndoStep makes the typing and the break one undo step.
  EXPECT_EQ(LinesOf(m), (Lines{"a", "b"})) << "one undo step";
}

TEST(SynTransaction, OneEndedWithoutCommitTakesBackEverythingAndTellsNothing) {
  // The inner one left without Commit takes the outer one back with it, even when the outer
  // one commits.
  for (const bool innerCommits : {false, true}) {
    TSynEditModel m;
    test::SetLines(m, {"abc", "def"});
    // The caret, bookmark 3 and the cleared modified flag set here are what must come back
    // afterwards.
    m.SetCaretXY({2, 1});
    m.SetBookmark(3, {1, 2});
    m.SetModified(false);
    int notes = 0;
    m.OnChange = [&](const TSynChange&) { ++notes; };
    {
      TSynEditModel::TTransaction outer(m, TSynEditModel::TTransaction::kOneUndoStep);
      m.ExecuteCommand(ecLineBreak);
      m.SetSelection({1, 1}, {2, 3});
      m.SetBookmark(3, {1, 1});
      {
        TSynEditModel::TTransaction inner(m);
        m.ExecuteCommand(ecChar, 'x');
        if (innerCommits) inner.Commit();
      }
      EXPECT_NE(m.Document().CheckInvariants(), "") << "the checker sees the transaction open";
      // The outer commits only when the inner did not, so each pass leaves exactly one of the two
      // without Commit.
      if (!innerCommits) outer.Commit();
    }
    const char* why = innerCommits ? "outer left" : "inner left";
    EXPECT_EQ(notes, 0) << why;
    EXPECT_EQ(LinesOf(m), (Lines{"abc", "def"})) << why;
    EXPECT_EQ(m.CaretXY(), (TBufferCoord{2, 1})) << why;
    EXPECT_FALSE(m.SelAvail()) << why;
    EXPECT_FALSE(m.Document().Modified()) << why;
    // No undo history is left either, so nothing of the taken-back edits is recorded.
    EXPECT_FALSE(m.Document().CanUndo()) << why;
    TBufferCoord mark;
    ASSERT_TRUE(m.Document().GetBookmark(3, mark));
    EXPECT_EQ(mark.Line, 2) << why;
    EXPECT_EQ(m.Document().CheckInvariants(), "") << why;

    // And the model goes on as before.
    m.ExecuteCommand(ecChar, 'q');
    EXPECT_EQ(LinesOf(m), (Lines{"aqbc", "def"})) << why;
    EXPECT_EQ(notes, 1) << why;
  }
}

}  // namespace
}  // namespace tessary::editor
