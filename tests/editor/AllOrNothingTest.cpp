// Commands that change many lines, failed by running out of memory at each allocation in turn:
// every failure leaves text, caret, selection, modified flag, bookmarks and history as they
// were, and the run that gets through gives what an undisturbed run gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "ModelTestUtil.h"
#include "editor/Allocation.h"

namespace tessary::editor {
namespace {

using test::TMemoryClipboard;
using namespace std::string_literals;

// Everything a failed command must leave as it found it, history aside (see History).
struct TState {
  std::string Text;
  TBufferCoord Caret, Anchor;
  int TopLine = 0, LeftChar = 0;
  bool Modified = false;
  std::vector<int> BookmarkLines;  // 0 for an unset one

  friend bool operator==(const TState&, const TState&) = default;
};

TState StateOf(const TSynEditModel& m) {
  TState s{m.Document().Text(),     m.CaretXY(), m.SelectionAnchor(), m.TopLine(), m.LeftChar(),
           m.Document().Modified(), {}};
  for (int n = 0; n < 10; ++n) {
    TBufferCoord pos;
    s.BookmarkLines.push_back(m.Document().GetBookmark(n, pos) ? pos.Line : 0);
  }
  return s;
}

std::string Describe(const TState& s) {
  std::ostringstream out;
  out << "caret (" << s.Caret.Char << "," << s.Caret.Line << ") anchor (" << s.Anchor.Char << ","
      << s.Anchor.Line << ") top " << s.TopLine << " modified " << s.Modified << ", "
      << s.Text.size() << " bytes of text";
  return out.str();
}

// The whole history as the user reaches it: every redo step there is, then every undo step,
// then every redo step again, with the text and caret after each. Walks the model.
std::vector<std::string> History(TSynEditModel& m) {
  std::vector<std::string> steps;
  auto note = [&](const char* what) {
    EXPECT_EQ(m.Document().CheckInvariants(), "") << what << steps.size();
    steps.push_back(what + Describe(StateOf(m)) + "\n" + m.Document().Text());
  };
  while (m.Document().CanRedo()) {
    m.Redo();
    note("redo: ");
  }
  while (m.Document().CanUndo()) {
    m.Undo();
    note("undo: ");
  }
  while (m.Document().CanRedo()) {
    m.Redo();
    note("redo: ");
  }
  return steps;
}

// Forty lines, long enough together for the line store to need more than its first chunk, with
// the find text in most, indentation in some, and one empty line.
std::string Document() {
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    std::string line = i % 3 == 0 ? "        " : (i % 3 == 1 ? "  " : "");
    if (i == 20) line.clear();
    for (int k = 0; i != 20 && k < 400; ++k)
      line += (k + i) % 7 == 0 ? "quick " : "fox" + std::to_string(k % 10) + " ";
    text += line + "\n";
  }
  return text;
}

// A model holding the document with a history to keep: two typed steps, the last one undone,
// so that a redo step waits too; bookmarks on lines that move when lines come or go; and the
// modified flag cleared, as after a save.
void Start(TSynEditModel& m, TMemoryClipboard& clip) {
  m.SetText(Document());
  m.SetClipboard(&clip);
  m.SetWindowSize(10, 40);
  m.SetCaretXY({3, 2});
  m.ExecuteCommand(ecChar, 'a');
  m.SetCaretXY({1, 38});
  m.ExecuteCommand(ecLineBreak);
  m.Undo();
  m.SetBookmark(1, {2, 4});
  m.SetBookmark(2, {1, 39});
  m.SetModified(false);
}

std::string Rows(int count, const std::string& row) {
  std::string text;
  for (int i = 0; i < count; ++i) text += row + std::to_string(i) + (i + 1 < count ? "\r\n" : "");
  return text;
}

struct TCommand {
  std::string Name;
  std::function<void(TSynEditModel&, TMemoryClipboard&)> Prepare;  // after Start
  std::function<void(TSynEditModel&)> Run;
};

std::vector<TCommand> BaseCommands() {
  auto select = [](TSynSelectionMode mode, TBufferCoord anchor, TBufferCoord caret) {
    return [=](TSynEditModel& m, TMemoryClipboard&) {
      m.SetSelectionMode(mode);
      m.SetSelection(anchor, caret);
    };
  };
  auto command = [](TSynEditorCommand c) { return [=](TSynEditModel& m) { m.ExecuteCommand(c); }; };
  return {
      {"Replace All, longer text",
       [](TSynEditModel& m, TMemoryClipboard&) {
         m.SetCaretXY({1, 1});
       },
       [](TSynEditModel& m) { m.FindAndReplace("quick", "QUICKER", srReplaceAll); }},
      {"Replace All backward by nothing, whole words",
       [](TSynEditModel& m, TMemoryClipboard&) {
         m.SetCaretXY({30, 40});
       },
       [](TSynEditModel& m) {
         m.FindAndReplace("QUICK", "", srReplaceAll | srBackward | srWholeWord);
       }},
      {"paste of many lines over a selection",
       [](TSynEditModel& m, TMemoryClipboard& clip) {
         clip.plain = Rows(60, "pasted line ") + '\0';
         m.SetSelection({5, 3}, {9, 7});
       },
       command(ecPaste)},
      {"column paste running past the last line",
       [](TSynEditModel& m, TMemoryClipboard& clip) {
         clip.block = "\x02"s + Rows(30, "col") + '\0';
         m.SetCaretXY({12, 25});
       },
       command(ecPaste)},
      {"paste of whole lines",
       [](TSynEditModel& m, TMemoryClipboard& clip) {
         clip.block = "\x01"s + Rows(25, "whole ") + "\r\n" + '\0';
         m.SetCaretXY({4, 10});
       },
       command(ecPaste)},
      {"indent", select(smNormal, {3, 2}, {5, 36}), command(ecBlockIndent)},
      {"unindent", select(smNormal, {1, 1}, {1, 40}), command(ecBlockUnindent)},
      {"delete of a selection", select(smNormal, {4, 3}, {10, 35}), command(ecDeleteChar)},
      {"delete of a column block", select(smColumn, {3, 2}, {30, 33}), command(ecDeleteChar)},
      {"delete of whole lines", select(smLine, {3, 5}, {1, 38}), command(ecDeleteChar)},
      {"cut", select(smNormal, {2, 1}, {8, 30}), command(ecCut)},
      {"drag-move of a selection", select(smNormal, {4, 3}, {10, 20}),
       [](TSynEditModel& m) {
         m.DragDrop({5, 30}, false);
       }},
      {"drag-move of a column block", select(smColumn, {3, 2}, {12, 28}),
       [](TSynEditModel& m) {
         m.DragDrop({40, 5}, false);
       }},
      {"drag-move of whole lines", select(smLine, {1, 30}, {1, 39}),
       [](TSynEditModel& m) {
         m.DragDrop({1, 2}, false);
       }},
      {"drag-copy of a selection", select(smNormal, {4, 3}, {10, 20}),
       [](TSynEditModel& m) {
         m.DragDrop({5, 30}, true);
       }},
  };
}

// Each command, and the undo and the redo of each.
std::vector<TCommand> AllCommands() {
  std::vector<TCommand> all;
  for (const TCommand& c : BaseCommands()) {
    all.push_back(c);
    all.push_back({"undo of " + c.Name,
                   [c](TSynEditModel& m, TMemoryClipboard& clip) {
                     c.Prepare(m, clip);
                     c.Run(m);
                   },
                   [](TSynEditModel& m) { m.Undo(); }});
    all.push_back({"redo of " + c.Name,
                   [c](TSynEditModel& m, TMemoryClipboard& clip) {
                     c.Prepare(m, clip);
                     c.Run(m);
                     m.Undo();
                   },
                   [](TSynEditModel& m) { m.Redo(); }});
  }
  return all;
}

class AllOrNothing : public ::testing::TestWithParam<TCommand> {
 protected:
  void SetUp() override { gAllocationFails = &test::AllocationFails; }
  void TearDown() override {
    gAllocationFails = nullptr;
    test::FailAllocation(-1);
  }
};

TEST_P(AllOrNothing, EachAllocationThatFailsLeavesEverythingAsItWas) {
  const TCommand& c = GetParam();

  // The undisturbed run, and the history before it.
  TState before, after;
  std::vector<std::string> historyBefore, historyAfter;
  {
    TSynEditModel m;
    TMemoryClipboard clip;
    Start(m, clip);
    c.Prepare(m, clip);
    before = StateOf(m);
    c.Run(m);
    ASSERT_EQ(m.Document().CheckInvariants(), "");
    after = StateOf(m);
    ASSERT_NE(after.Text, before.Text) << "the command changes the text";
    historyAfter = History(m);
  }
  {
    TSynEditModel m;
    TMemoryClipboard clip;
    Start(m, clip);
    c.Prepare(m, clip);
    historyBefore = History(m);
  }

  int failures = 0;
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 20000) << "the command never got through";
    TSynEditModel m;
    TMemoryClipboard clip;
    Start(m, clip);
    c.Prepare(m, clip);
    int linesDelta = 0;
    bool reloaded = false, modifiedNoted = false;
    m.OnChange = [&](const TSynChange& change) {
      linesDelta += change.LinesDelta;
      reloaded = reloaded || change.Reloaded;
      modifiedNoted = modifiedNoted || change.ModifiedChanged;
    };

    test::FailAllocation(n);
    bool threw = false;
    try {
      c.Run(m);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = test::AllocationFailed();
    test::FailAllocation(-1);
    ASSERT_EQ(m.Document().CheckInvariants(), "") << "allocation " << n;
    EXPECT_EQ(threw, failed) << "allocation " << n << ": a failure is reported, and only then";

    if (!failed) {
      EXPECT_EQ(StateOf(m), after) << "got through at allocation " << n << ": "
                                   << Describe(StateOf(m)) << " against " << Describe(after);
      EXPECT_EQ(History(m), historyAfter) << "got through at allocation " << n;
      RecordProperty("failed_allocations", failures);
      return;
    }
    ++failures;
    const TState now = StateOf(m);
    ASSERT_EQ(now, before) << "failed at allocation " << n << ": " << Describe(now) << " against "
                           << Describe(before);
    EXPECT_EQ(linesDelta, 0) << "failed at allocation " << n << ": the view keeps its lines";
    EXPECT_FALSE(reloaded) << "failed at allocation " << n;
    EXPECT_FALSE(modifiedNoted) << "failed at allocation " << n;
    ASSERT_EQ(History(m), historyBefore) << "failed at allocation " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, AllOrNothing, ::testing::ValuesIn(AllCommands()),
                         [](const ::testing::TestParamInfo<TCommand>& info) {
                           std::string name;
                           for (char ch : info.param.Name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace tessary::editor
