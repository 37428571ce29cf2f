// The index of line starts against a plain recount of the same lines: after loads and after
// every kind of edit the list reports, near block edges and far from the last edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LineStarts.h"
#include "SynLines.h"

namespace tessary::editor {
namespace {

constexpr int kBlock = TLineStarts::kBlockLines;

void LoadInto(TSynLines& lines, const std::string& text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, text.data(), text.size());
  lines.Load(block, 0, text.size());
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(static_cast<std::size_t>(i % 7), 'x') + "\n";
  return text;
}

// Every line's start and every offset's line, counted afresh.
void ExpectMatchesRecount(const TSynLines& lines, const TLineStarts& index) {
  ASSERT_EQ(index.CheckInvariants(), "");
  std::int64_t at = 0;
  for (int line = 0; line < lines.Count(); ++line) {
    ASSERT_EQ(index.StartOf(line), at) << "line " << line;
    const std::int64_t length = static_cast<std::int64_t>(lines.Get(line).size());
    // The first character, the last and the break all belong to the line.
    ASSERT_EQ(index.LineAt(at), line) << "offset " << at;
    ASSERT_EQ(index.LineAt(at + length), line) << "offset " << at + length;
    at += length + 1;
  }
  EXPECT_EQ(index.Length(), at);
  EXPECT_EQ(index.StartOf(lines.Count()), at);
}

TEST(LineStarts, ABuiltIndexAnswersBothWays) {
  for (int count : {0, 1, kBlock - 1, kBlock, kBlock + 1, 5 * kBlock + 3}) {
    SCOPED_TRACE(count);
    TSynLines lines;
    if (count > 0) LoadInto(lines, NumberedLines(count));
    TLineStarts index(lines);
    EXPECT_EQ(index.LineCount(), count);
    ExpectMatchesRecount(lines, index);
  }
}

TEST(LineStarts, OffsetsOutsideTheTextAreClamped) {
  TSynLines lines;
  LoadInto(lines, "ab\ncd\n");
  TLineStarts index(lines);
  EXPECT_EQ(index.LineAt(-5), 0);
  EXPECT_EQ(index.LineAt(6), 1);
  EXPECT_EQ(index.LineAt(1000), 1);
  EXPECT_EQ(index.StartOf(-1), 0);
  EXPECT_EQ(index.StartOf(7), 6);

  TSynLines none;
  TLineStarts empty(none);
  EXPECT_EQ(empty.LineAt(3), 0);
  EXPECT_EQ(empty.StartOf(0), 0);
  EXPECT_EQ(empty.Length(), 0);
}

// Edits as the document makes them: the list first, then the index told.
struct TEditor {
  TSynLines& lines;
  TLineStarts& index;

  void Type(int line, std::size_t at, std::string_view text) {
    lines.Splice(line, at, 0, text);
    index.Resized(line, static_cast<std::int64_t>(text.size()));
  }
  void Set(int line, std::string_view text) {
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
    TSynLines lines;
    LoadInto(lines, NumberedLines(5 * kBlock));
    TLineStarts index(lines);
    TEditor editor{lines, index};
    c.edit(editor);
    ExpectMatchesRecount(lines, index);
  }
}

TEST(LineStarts, InsertingIntoAnEmptyListBuildsIt) {
  TSynLines lines;
  TLineStarts index(lines);
  TEditor editor{lines, index};
  editor.Insert(0, "", 1);
  ExpectMatchesRecount(lines, index);
  editor.Type(0, 0, "abc");
  editor.Insert(1, "d", 2 * kBlock + 1);
  ExpectMatchesRecount(lines, index);
}

TEST(LineStarts, RandomEditsMatchARecount) {
  std::mt19937 random(20240611);
  TSynLines lines;
  LoadInto(lines, NumberedLines(3 * kBlock));
  TLineStarts index(lines);
  TEditor editor{lines, index};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 3000; ++round) {
    const int count = lines.Count();
    switch (pick(5)) {
      case 0:
      case 1:
        if (count > 0) {
          const int line = pick(count);
          editor.Type(line, lines.Get(line).size(), std::string(std::size_t(pick(4)), 'k'));
        }
        break;
      case 2:
        if (count > 0) editor.Set(pick(count), std::string(std::size_t(pick(9)), 's'));
        break;
      case 3:
        editor.Insert(pick(count + 1), "ins", 1 + (pick(10) == 0 ? pick(3 * kBlock) : pick(3)));
        break;
      case 4:
        if (count > 0) {
          const int line = pick(count);
          editor.Remove(line, 1 + pick(std::min(count - line, pick(8) == 0 ? 2 * kBlock : 3)));
        }
        break;
    }
    if (round % 100 == 0) ExpectMatchesRecount(lines, index);
    if (HasFatalFailure()) return;
  }
  ExpectMatchesRecount(lines, index);
}

TEST(LineStarts, ARebuildKeepsItsMemory) {
  TSynLines lines;
  LoadInto(lines, NumberedLines(10 * kBlock));
  TLineStarts index(lines);
  const std::size_t before = index.MemoryUsed();
  TEditor editor{lines, index};
  editor.Remove(0, 5 * kBlock);
  index.Build();
  EXPECT_EQ(index.MemoryUsed(), before);
  ExpectMatchesRecount(lines, index);
  // About 12 bytes a block: far below a byte a line.
  EXPECT_LT(before, static_cast<std::size_t>(10 * kBlock) / 4);
}

}  // namespace
}  // namespace tessary::editor
