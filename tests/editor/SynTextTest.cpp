// The text store: what each edit says it changed, and the index and bookmarks kept in step with
// the lines by every edit and by a rollback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ModelTestUtil.h"  // prints positions
#include "editor/SynManyPlaces.h"
#include "editor/SynText.h"

namespace tessary::editor {
namespace {

using Lines = std::vector<std::string>;

// Each line gets its own "\n", so the four start lines make 19 bytes; the tests expect four lines
// back, so the final newline ends the last line rather than starting a fifth.
void Load(TSynText& text, const Lines& lines) {
  std::string joined;
  for (const std::string& l : lines) joined += l + "\n";
  char* block = static_cast<char*>(std::malloc(joined.size() + 1));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, joined.data(), joined.size());
  text.Load(TBlock<char>(block), 0, joined.size());
}

// Line takes a zero-based index, while edit positions count lines and columns from 1.
Lines LinesOf(const TSynText& text) {
  Lines lines;
  for (int i = 0; i < text.LineCount(); ++i) lines.emplace_back(text.Line(i));
  return lines;
}

// Bookmark n's line for n = 0..3, 0 for one not set.
std::vector<int> BookmarkLines(const TSynText& text) {
  std::vector<int> lines;
  for (int n = 0; n < 4; ++n) {
    TBufferCoord pos;
    lines.push_back(text.GetBookmark(n, pos) ? pos.Line : 0);
  }
  return lines;
}

// Every offset the index gives, against a count of the lines as they are.
void ExpectOffsetsMatchLines(const TSynText& text) {
  // An empty string means the store found nothing wrong; stopping here keeps the walk below off a
  // broken index.
  ASSERT_EQ(text.CheckInvariants(), "");
  std::int64_t at = 0;
  for (int line = 1; line <= text.LineCount(); ++line) {
    ASSERT_EQ(text.OffsetOf({1, line}), at) << "line " << line;
    ASSERT_EQ(text.PositionOf(at), (TBufferCoord{1, line}));
    // Each line starts one past the previous line's end: for the start lines that gives 0, 4, 8
    // and 14, with at reaching 19.
    at += text.LineLength(line) + 1;
  }
  // The last line's newline is not counted, so those four lines hold 18 characters.
  EXPECT_EQ(text.TextLength(), text.LineCount() == 0 ? 0 : at - 1);
}

// A store holding lines, its index built (so that every edit must keep it) and bookmark n on
// line n + 1.
void Prepare(TSynText& text, const Lines& lines) {
  Load(text, lines);
  ASSERT_GT(text.Starts().Length(), 0);
  for (int n = 0; n < 4; ++n) text.SetBookmark(n, {1, n + 1});
}

TEST(SynText, EachEditSaysWhatItChangedAndKeepsIndexAndBookmarksInStep) {
  struct Case {
    const char* name;
    std::function<TSynTextChange(TSynText&)> edit;
    Lines lines;
    // What the edit should say, field by field. Not a TSynTextChange: with a string among the
    // table's members MinGW's g++ at -O3 reports the string's clean-up as uninitialised.
    struct {
      int FirstLine, LastLine, LinesDelta;
      TBufferCoord End;
      const char* Removed;
    } change;
    std::vector<int> bookmarks;
  };
  const Lines start = {"one", "two", "three", "four"};
  const Case cases[] = {
      {"typing in a line",
       [](TSynText& t) {
         // Column 2 is before "w", so "xy" goes between "t" and "wo", and End is column 2 + 2 = 4,
         // just past it.
         return t.Insert({2, 2}, "xy");
       },
       {"one", "txywo", "three", "four"},
       {2, 2, 0, {4, 2}, ""},
       {1, 2, 3, 4}},
      {"a break inside a line leaves its bookmark",
       [](TSynText& t) {
         return t.Insert({3, 2}, "A\nB\n");
       },
       {"one", "twA", "B", "o", "three", "four"},
       {2, 4, 2, {1, 4}, ""},
       {1, 2, 5, 6}},
      {"lines put before a line take its bookmark down",
       [](TSynText& t) {
         // At column 1 the whole of "two" moves down, bookmark and all.
         return t.Insert({1, 2}, "new\n");
       },
       {"one", "new", "two", "three", "four"},
       {2, 3, 1, {1, 3}, ""},
       {1, 3, 4, 5}},
      {"a deletion within a line",
       [](TSynText& t) {
         // The end column is kept: columns 2 to 4 of "three" go, leaving "te".
         return t.Delete({2, 3}, {5, 3});
       },
       {"one", "two", "te", "four"},
       {3, 3, 0, {2, 3}, "hre"},
       {1, 2, 3, 4}},
      {"joined lines' bookmarks land on the joined line",
       [](TSynText& t) {
         return t.Delete({2, 1}, {3, 3});
       },
       {"oree", "four"},
       {1, 1, -2, {2, 1}, "ne\ntwo\nth"},
       {1, 1, 1, 2}},
      {"a whole line in a column paste's way",
       [](TSynText& t) {
         // "two" ends at column 3, yet "pq" lands after two spaces at column 6, and End {8,2} is
         // just past it.
         return t.InsertInLine({4, 2}, 2, "pq");
       },
       {"one", "two  pq", "three", "four"},
       {2, 2, 0, {8, 2}, ""},
       {1, 2, 3, 4}},
      {"places of a line replaced",
       [](TSynText& t) {
         // Zero-based offsets in "three": 1 is "h" and 3 the first "e", each becoming "___".
         const std::vector<std::size_t> offsets = {1, 3};
         return t.ReplacePlaces(
             3, offsets, 1, 3, [](std::size_t) { return "___"; }, false);
       },
       {"one", "two", "t___r___e", "four"},
       {3, 3, 0, {}, ""},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSynText text;
    Prepare(text, start);
    const TSynTextChange change = c.edit(text);
    EXPECT_EQ(LinesOf(text), c.lines);
    EXPECT_EQ(change.FirstLine, c.change.FirstLine);
    EXPECT_EQ(change.LastLine, c.change.LastLine);
    EXPECT_EQ(change.LinesDelta, c.change.LinesDelta);
    EXPECT_EQ(change.End, c.change.End);
    EXPECT_EQ(change.Removed, std::string(c.change.Removed));
    EXPECT_EQ(BookmarkLines(text), c.bookmarks);
    ExpectOffsetsMatchLines(text);
  }
}

TEST(SynText, TheFirstLineComesAndGoes) {
  TSynText text;
  EXPECT_EQ(text.LineCount(), 0);
  const TSynTextChange added = text.AddFirstLine();
  EXPECT_EQ(LinesOf(text), (Lines{""}));
  EXPECT_EQ(added.LinesDelta, 1);
  ExpectOffsetsMatchLines(text);
  text.Insert({1, 1}, "ab\ncd");
  // Column 3 of "cd" is past its end, so all the typed text goes, leaving a single empty line
  // before RemoveOnlyLine.
  text.Delete({1, 1}, {3, 2});
  const TSynTextChange removed = text.RemoveOnlyLine();
  EXPECT_EQ(removed.LinesDelta, -1);
  EXPECT_EQ(text.LineCount(), 0);
  // With no lines the helper expects a length of 0 rather than at - 1.
  ExpectOffsetsMatchLines(text);
}

TEST(SynText, ARollbackPutsBackLinesIndexAndBookmarks) {
  const Lines start = {"alpha", "beta", "gamma", "delta", "epsilon"};
  TSynText text;
  Prepare(text, start);
  text.BeginJournal();
  text.Insert({3, 1}, "x\ny\nz");
  text.Delete({1, 3}, {2, 5});
  text.InsertInLine({4, 1}, 1, "col");
  // A bookmark moved by hand inside the journal is put back as well, not only those moved by
  // edits.
  text.SetBookmark(3, {1, 1});
  const std::vector<std::size_t> offsets = {0};
  text.ReplacePlaces(
      2, offsets, 1, 2, [](std::size_t) { return "RR"; }, false);
  // Proves the edits changed something, so the equality after the rollback shows the rollback at
  // work.
  ASSERT_NE(LinesOf(text), start);
  text.RollbackJournal();
  EXPECT_EQ(LinesOf(text), start);
  EXPECT_EQ(BookmarkLines(text), (std::vector<int>{1, 2, 3, 4}));
  ExpectOffsetsMatchLines(text);
}

TEST(SynText, PlacesReplacedInPlaceAreTurnedBackByTheRollback) {
  const Lines start = {"a-b-c", "none", "d-e", "end"};
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "kept" : "taken back");
    TSynText text;
    Prepare(text, start);
    text.BeginJournal();
    TSynManyPlaces places(1, "==");
    ASSERT_TRUE(text.BeginInPlace(places, true));
    EXPECT_FALSE(text.BeginInPlace(places, true)) << "one change in place a journal";
    for (const int line : {1, 3}) {
      std::vector<std::size_t> offsets;
      const std::string_view s = text.Line(line - 1);
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '-') continue;
        offsets.push_back(i);
        // Columns are one-based here, hence i + 1, and each place keeps the "-" it held.
        places.Add({static_cast<int>(i) + 1, line}, "-");
      }
      // "a-b-c" becomes "a==b==c" and "d-e" becomes "d==e".
      text.ReplacePlaces(
          line, offsets, 1, 2, [](std::size_t) { return "=="; }, true);
    }
    // Then an edit through the journal, which goes back first.
    text.Insert({1, 2}, "x\n");
    EXPECT_NE(text.CheckInvariants(), "") << "the journal is open";
    if (commit) {
      text.CommitJournal();
      EXPECT_EQ(LinesOf(text), (Lines{"a==b==c", "x", "none", "d==e", "end"}));
    } else {
      text.RollbackJournal();
      // The insertion and the in-place replacements all go back.
      EXPECT_EQ(LinesOf(text), start);
    }
    ExpectOffsetsMatchLines(text);
  }
}

}  // namespace
}  // namespace tessary::editor
