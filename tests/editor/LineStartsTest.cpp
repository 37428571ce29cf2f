// The index of line starts against a plain recount of the same lines: after loads and after
// every kind of edit the list reports, near block edges and far from the last edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "StorePartsForTests.h"
#include "editor/LineStarts.h"
#include "editor/SynDocument.h"
#include "editor/SynLines.h"

namespace tessary::editor {
namespace {

// Line counts in these tests are chosen around multiples of this, so edits land on and beside
// block edges.
constexpr int kBlock = TLineStarts::kBlockLines;

void LoadInto(TSynLinesForTests& lines, const std::string& text) {
  // The extra byte keeps the request nonzero even for empty text, since malloc(0) may return null
  // and trip the assertion. Only the first text.size() bytes are handed to Load.
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  // A failed ASSERT here returns only from LoadInto, not from the calling test.
  ASSERT_NE(block, nullptr);
  std::memcpy(block, text.data(), text.size());
  lines.Load(TBlock<char>(block), 0, text.size());
}

std::string NumberedLines(int count) {
  // Line i holds i % 7 letters and then a break, so lengths cycle 0 to 6. For example,
  // NumberedLines(3) is "\nx\nxx\n", which loads as three lines.
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(static_cast<std::size_t>(i % 7), 'x') + "\n";
  return text;
}

// Every line's start and every offset's line, counted afresh.
void ExpectMatchesRecount(const TSynLines& lines, const TLineStarts& index) {
  // An empty string means the index found nothing wrong with itself. Stopping there avoids a flood
  // of failures from the walk below.
  ASSERT_EQ(index.CheckInvariants(), "");
  std::int64_t at = 0;
  for (int line = 0; line < lines.Count(); ++line) {
    ASSERT_EQ(index.StartOf(line), at) << "line " << line;
    const std::int64_t length = static_cast<std::int64_t>(lines.Get(line).size());
    // The first character, the last and the break all belong to the line.
    ASSERT_EQ(index.LineAt(at), line) << "offset " << at;
    ASSERT_EQ(index.LineAt(at + length), line) << "offset " << at + length;
    // The +1 counts the line break, which every line has, including the last. For "ab\ncd\n" the
    // starts are 0 and 3 and the length is 6.
    at += length + 1;
  }
  EXPECT_EQ(index.Length(), at);
  // Asking for the start of the line one past the last gives the total length, so a caller can
  // take a line's length as StartOf(line + 1) - StartOf(line).
  EXPECT_EQ(index.StartOf(lines.Count()), at);
}

TEST(LineStarts, ABuiltIndexAnswersBothWays) {
  // No lines, one line, either side of a single block's edge, exactly one block, and several
  // blocks with a partial last one.
  for (int count : {0, 1, kBlock - 1, kBlock, kBlock + 1, 5 * kBlock + 3}) {
    SCOPED_TRACE(count);
    TSynLinesForTests lines;
    if (count > 0) LoadInto(lines, NumberedLines(count));
    TLineStartsForTests index(lines);
    EXPECT_EQ(index.LineCount(), count);
    ExpectMatchesRecount(lines, index);
  }
}

TEST(LineStarts, OffsetsOutsideTheTextAreClamped) {
  TSynLinesForTests lines;
  LoadInto(lines, "ab\ncd\n");
  TLineStartsForTests index(lines);
  // A negative offset clamps to the first line.
  EXPECT_EQ(index.LineAt(-5), 0);
  EXPECT_EQ(index.LineAt(6), 1);
  EXPECT_EQ(index.LineAt(1000), 1);
  EXPECT_EQ(index.StartOf(-1), 0);
  // A line number past the end clamps to Count, whose start is the total length of 6.
  EXPECT_EQ(index.StartOf(7), 6);

  TSynLinesForTests none;
  TLineStartsForTests empty(none);
  // With no lines at all, every query answers 0.
  EXPECT_EQ(empty.LineAt(3), 0);
  EXPECT_EQ(empty.StartOf(0), 0);
  EXPECT_EQ(empty.Length(), 0);
}

// Edits as the document makes them: the list first, then the index told.
struct TEditor {
  TSynLinesForTests& lines;
  TLineStartsForTests& index;

  void Type(int line, std::size_t at, std::string_view text) {
    lines.Splice(line, at, 0, text);
    index.Resized(line, static_cast<std::int64_t>(text.size()));
  }
  void Set(int line, std::string_view text) {
    // The old length must be read before Set replaces the line, since the index is told only the
    // difference. For example, "xxx" set to "" gives -3.
    const auto old = static_cast<std::int64_t>(lines.Get(line).size());
    lines.Set(line, text);
    index.Resized(line, static_cast<std::int64_t>(text.size()) - old);
  }
  void Insert(int line, std::string_view text, int count) {
    lines.Insert(line, text, count);
    index.Inserted(line, count);
  }
  void Remove(int line, int count) {
    std::int64_t chars = 0;
    // The lengths are summed before Delete removes the lines, each plus one for its break.
    // Removing "x" and "xx" tells the index 2 + 3 = 5 characters.
    for (int l = line; l < line + count; ++l)
      chars += static_cast<std::int64_t>(lines.Get(l).size()) + 1;
    lines.Delete(line, count);
    index.Removed(line, count, chars);
  }
};

TEST(LineStarts, EditsAtBlockEdgesKeepItExact) {
  struct Case {
    const char* name;
    void (*edit)(TEditor&);
  };
  const Case cases[] = {
      {"typing in the first line moves every block", [](TEditor& e) { e.Type(0, 0, "hello"); }},
      {"typing at a block's first line", [](TEditor& e) { e.Type(kBlock, 1, "abc"); }},
      {"a line emptied", [](TEditor& e) { e.Set(kBlock - 1, ""); }},
      {"a line inserted before a block's first line",
       [](TEditor& e) { e.Insert(kBlock, "new", 1); }},
      {"a line added at the end", [](TEditor& e) { e.Insert(e.lines.Count(), "end", 1); }},
      {"enough lines to split a block", [](TEditor& e) { e.Insert(5, "split", 3 * kBlock); }},
      {"a line removed inside a block", [](TEditor& e) { e.Remove(3, 1); }},
      {"lines removed across a block edge", [](TEditor& e) { e.Remove(kBlock - 2, 5); }},
      {"a whole block removed", [](TEditor& e) { e.Remove(kBlock, kBlock); }},
      {"all lines but the last removed", [](TEditor& e) { e.Remove(0, e.lines.Count() - 1); }},
      {"every line removed", [](TEditor& e) { e.Remove(0, e.lines.Count()); }},
      {"removing blocks then inserting many",
       [](TEditor& e) {
         e.Remove(kBlock / 2, 2 * kBlock);
         e.Insert(kBlock / 2, "many", 5 * kBlock);
       }},
      {"typing far apart, step moving back and forth",
       [](TEditor& e) {
         e.Type(4 * kBlock, 0, "z");
         e.Type(1, 0, "y");
         e.Type(3 * kBlock + 7, 2, "xx");
         e.Type(2 * kBlock, 0, "w");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSynLinesForTests lines;
    // Each case starts from a fresh five-block text, so earlier cases cannot leave their edits
    // behind.
    LoadInto(lines, NumberedLines(5 * kBlock));
    TLineStartsForTests index(lines);
    TEditor editor{lines, index};
    c.edit(editor);
    ExpectMatchesRecount(lines, index);
  }
}

TEST(LineStarts, InsertingIntoAnEmptyListBuildsIt) {
  TSynLinesForTests lines;
  TLineStartsForTests index(lines);
  TEditor editor{lines, index};
  editor.Insert(0, "", 1);
  ExpectMatchesRecount(lines, index);
  editor.Type(0, 0, "abc");
  editor.Insert(1, "d", 2 * kBlock + 1);
  ExpectMatchesRecount(lines, index);
}

TEST(LineStarts, RandomEditsMatchARecount) {
  // The fixed seed makes every run draw the same edits, so a failure repeats.
  std::mt19937 random(20240611);
  TSynLinesForTests lines;
  LoadInto(lines, NumberedLines(3 * kBlock));
  TLineStartsForTests index(lines);
  TEditor editor{lines, index};
  // pick(n) draws uniformly from 0 to n - 1.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 3000; ++round) {
    const int count = lines.Count();
    switch (pick(5)) {
      case 0:
      case 1:
        if (count > 0) {
          const int line = pick(count);
          // Cases 0 and 1 both type at the line's end, so typing is two of the five choices.
          editor.Type(line, lines.Get(line).size(), std::string(std::size_t(pick(4)), 'k'));
        }
        break;
      case 2:
        if (count > 0) editor.Set(pick(count), std::string(std::size_t(pick(9)), 's'));
        break;
      case 3:
        // Most inserts add 1 to 3 lines. One in ten adds up to three blocks' worth, so blocks get
        // split.
        editor.Insert(pick(count + 1), "ins", 1 + (pick(10) == 0 ? pick(3 * kBlock) : pick(3)));
        break;
      case 4:
        if (count > 0) {
          const int line = pick(count);
          // The count is 1 + pick(m), where m is at most count - line, so it never exceeds the
          // lines left from line onward. One in eight draws allows up to two blocks.
          editor.Remove(line, 1 + pick(std::min(count - line, pick(8) == 0 ? 2 * kBlock : 3)));
        }
        break;
    }
    // Checking every hundred rounds keeps the test quick while still pointing near the edit that
    // broke the index.
    if (round % 100 == 0) ExpectMatchesRecount(lines, index);
    // A failed ASSERT inside the helper returns only from the helper, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
  }
  ExpectMatchesRecount(lines, index);
}

TEST(LineStarts, ARebuildKeepsItsMemory) {
  TSynLinesForTests lines;
  LoadInto(lines, NumberedLines(10 * kBlock));
  TLineStartsForTests index(lines);
  const std::size_t before = index.MemoryUsed();
  TEditor editor{lines, index};
  editor.Remove(0, 5 * kBlock);
  // Rebuilding after half the lines are gone must reuse the block storage it already has:
  // MemoryUsed stays at its size for ten blocks.
  index.Build();
  EXPECT_EQ(index.MemoryUsed(), before);
  ExpectMatchesRecount(lines, index);
  // About 12 bytes a block: far below a byte a line.
  EXPECT_LT(before, static_cast<std::size_t>(10 * kBlock) / 4);
}

}  // namespace
}  // namespace tessary::editor

namespace tessary::editor {
namespace {

// The document's text read as one stream, lines joined by LF.
std::string Joined(const TSynDocument& d) {
  std::string text;
  // No break follows the last line, so n lines give their lengths summed plus n - 1.
  for (int i = 0; i < d.LineCount(); ++i) {
    if (i > 0) text += '\n';
    text += d.Line(i);
  }
  return text;
}

// A watcher with a copy of the text kept only by replaying the notes' changes: if the notes
// miss or misplace anything, the copy and the document part.
class TReplayer : public TSynDocumentWatcher {
 public:
  // The copy is taken before the watcher registers, so it matches the text at the moment notes
  // start arriving.
  explicit TReplayer(TSynDocument& d) : d_(d), copy_(Joined(d)) { d_.AddWatcher(this); }
  ~TReplayer() override { d_.RemoveWatcher(this); }
  void DocumentChanged(const TSynChange&) override {}
  // Asking for edits is what makes the document fill TSynTextEdits::List. TQuiet below does not
  // ask, and hears an empty list.
  bool WantsEdits() const override { return true; }
  void DocumentEdited(const TSynChange& change, const TSynTextEdits& edits) override {
    ++notes_;
    // Each note's LengthBefore must match the replayed copy; otherwise an earlier note was wrong.
    EXPECT_EQ(edits.LengthBefore, static_cast<std::int64_t>(copy_.size()));
    dropped_ = edits.Dropped;
    // A reload or a dropped list carries no usable edits, so the copy is read afresh from the
    // document.
    if (change.Reloaded || edits.Dropped) {
      copy_ = Joined(d_);
    } else {
      // The edits are applied in order, each offset taken against the text as the earlier edits in
      // the same note left it.
      for (const TSynTextEdit& e : edits.List) {
        // This assertion comes before substr and replace, which would throw for an offset past the
        // copy's end.
        ASSERT_LE(e.Offset + static_cast<std::int64_t>(e.Removed.size()),
                  static_cast<std::int64_t>(copy_.size()));
        EXPECT_EQ(copy_.substr(static_cast<std::size_t>(e.Offset), e.Removed.size()), e.Removed);
        copy_.replace(static_cast<std::size_t>(e.Offset), e.Removed.size(), e.Inserted);
      }
    }
    EXPECT_EQ(edits.LengthAfter, static_cast<std::int64_t>(copy_.size()));
  }
  const std::string& Copy() const { return copy_; }
  bool Dropped() const { return dropped_; }
  int Notes() const { return notes_; }

 private:
  TSynDocument& d_;
  std::string copy_;
  bool dropped_ = false;
  int notes_ = 0;
};

// Positions are {character, line}, both counted from 1.
void ExpectOffsetsAgree(const TSynDocument& d) {
  ASSERT_EQ(d.LineStarts().CheckInvariants(), "");
  const std::string text = Joined(d);
  EXPECT_EQ(d.TextLength(), static_cast<std::int64_t>(text.size()));
  std::int64_t at = 0;
  for (int line = 1; line <= d.LineCount(); ++line) {
    const int length = d.LineLength(line);
    ASSERT_EQ(d.OffsetOf({1, line}), at);
    // Past the line's end the offset stays at its end.
    ASSERT_EQ(d.OffsetOf({length + 5, line}), at + length);
    // The end offset maps to column length + 1 on the same line, so the break belongs to the line
    // before it.
    ASSERT_EQ(d.PositionOf(at + length), (TBufferCoord{length + 1, line}));
    at += length + 1;
  }
}

TEST(DocumentOffsets, EveryEditKeepsOffsetsAndNotesExact) {
  struct Case {
    const char* name;
    void (*edit)(TSynDocument&);
  };
  const Case cases[] = {
      {"typing",
       [](TSynDocument& d) {
         d.InsertText({3, 2}, "typed", crTyping);
       }},
      {"typing past a line's end fills blanks",
       [](TSynDocument& d) {
         d.InsertText({12, 1}, "far", crTyping);
       }},
      {"a break typed",
       [](TSynDocument& d) {
         d.InsertText({2, 300}, "\n", crTyping);
       }},
      {"a paste of many lines",
       [](TSynDocument& d) {
         d.InsertText({1, 130}, std::string(600, 'p') + "\nq\n\nr", crPaste);
       }},
      {"a delete across blocks",
       [](TSynDocument& d) {
         d.DeleteText({2, 5}, {1, 400}, crSelDelete);
       }},
      {"a replacement",
       [](TSynDocument& d) {
         d.ReplaceText({1, 1}, {3, 3}, "R\nS", crReplace);
       }},
      {"a replace of many places",
       [](TSynDocument& d) {
         TSynDocument::TTransaction t(d);
         TSynDocument::TReplaceMany r(t, 1, "YY");
         r.ReplaceInLine(7, {0, 2});
         r.ReplaceInLine(700, {1});
         r.Record({}, {});
         // Only a committed transaction keeps its changes.
         // AFailedOperationLeavesIndexAndNoteAsBefore relies on an uncommitted one being undone
         // when the exception leaves its scope.
         t.Commit();
       }},
      {"a column paste",
       [](TSynDocument& d) {
         TSynDocument::TTransaction t(d);
         TSynDocument::TInsertMany m(t, crPaste);
         m.Insert({2, 10}, "c1");
         m.Insert({9, 11}, "c2");
         m.Record();
         t.Commit();
       }},
      {"everything undone and redone",
       [](TSynDocument& d) {
         d.InsertText({3, 2}, "a\nb", crTyping);
         d.Transact([](TSynDocument::TTransaction& t) {
           TSynDocument::TReplaceMany r(t, 1, "");
           r.ReplaceInLine(6, {0});
           r.Record({}, {});
         });
         d.DeleteText({1, 1}, {1, 3}, crSelDelete);
         // Undo returns false once there is nothing left to undo, so these loops undo everything
         // and then redo it all, before one last undo.
         while (d.Undo(false)) {
         }
         while (d.Redo(false)) {
         }
         d.Undo(false);
       }},
      {"a reload", [](TSynDocument& d) { d.SetText("new\ntext"); }},
      {"everything cleared, then typed",
       [](TSynDocument& d) {
         d.Clear();
         d.InsertText({1, 1}, "x\ny", crTyping);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSynDocument d;
    d.SetText(NumberedLines(800));
    // The replayer is attached after SetText, so the 800-line load itself is not replayed.
    TReplayer replayer(d);
    c.edit(d);
    // Every case must produce at least one note; otherwise the copy would match without anything
    // being tested.
    EXPECT_GT(replayer.Notes(), 0);
    EXPECT_EQ(replayer.Copy(), Joined(d));
    ExpectOffsetsAgree(d);
  }
}

TEST(DocumentOffsets, AFailedOperationLeavesIndexAndNoteAsBefore) {
  TSynDocument d;
  d.SetText(NumberedLines(400));
  TReplayer replayer(d);
  // This edit is made outside the transaction, so it must survive the failure below.
  d.InsertText({1, 1}, "kept ", crTyping);
  try {
    TSynDocument::TTransaction t(d);
    d.InsertText({1, 10}, std::string(3 * kBlock, '\n'), crTyping);
    d.DeleteText({1, 1}, {1, 300}, crSelDelete);
    throw std::runtime_error("failed half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(replayer.Copy(), Joined(d));
  // The 3 * kBlock breaks inserted inside the transaction must be gone again, leaving the original
  // 400 lines.
  EXPECT_EQ(d.LineCount(), 400);
  ExpectOffsetsAgree(d);
}

TEST(DocumentOffsets, LargeChangesAreNotCopiedIntoTheNote) {
  TSynDocument d;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "abcdefgh\n";
  d.SetText(text);
  TReplayer replayer(d);
  // One byte over the budget is enough to drop the edit list.
  const std::string big(TSynTextEdits::kBudgetBytes + 1, 'b');
  d.InsertText({1, 500}, big, crPaste);
  EXPECT_TRUE(replayer.Dropped());
  // Many small places past the count budget go the same way.
  d.Transact([](TSynDocument::TTransaction& t) {
    TSynDocument::TReplaceMany r(t, 1, "z");
    // 999 lines with six places each.
    for (int line = 2; line <= 1000; ++line) r.ReplaceInLine(line, {0, 1, 2, 3, 4, 5});
    r.Record({}, {});
  });
  EXPECT_TRUE(replayer.Dropped());
  // And the next small change is exact again.
  d.InsertText({1, 1}, "s", crTyping);
  EXPECT_FALSE(replayer.Dropped());
  EXPECT_EQ(replayer.Copy(), Joined(d));
  ExpectOffsetsAgree(d);
}

TEST(DocumentOffsets, NoTextIsKeptWhenNoWatcherAsks) {
  struct TQuiet : TSynDocumentWatcher {
    void DocumentChanged(const TSynChange&) override {}
    void DocumentEdited(const TSynChange&, const TSynTextEdits& edits) override {
      heard = edits.List.size();
    }
    // Starting at 99 shows whether DocumentEdited ran at all: a 0 means it was called and the list
    // was empty.
    std::size_t heard = 99;
  } quiet;
  TSynDocument d;
  d.AddWatcher(&quiet);
  d.InsertText({1, 1}, "abc", crTyping);
  EXPECT_EQ(quiet.heard, 0u);
  d.RemoveWatcher(&quiet);
}

}  // namespace
}  // namespace tessary::editor
