// Character columns <-> display columns: fixed cases, and both directions agreeing on random
// lines with tabs, past-the-end columns and lines as wide as the caret may go.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "editor/ColumnRule.h"

namespace tessary::editor {
namespace {

constexpr int kMaxCaretColumn = 1024;  // the caret's limit, whatever the line's length

TEST(ColumnRule, DisplayColumnsOfCharacters) {
  const TColumnRule rule(8);
  struct Case {
    std::string_view text;
    int ch;
    int column;
  };
  const Case cases[] = {
      {"abc", 1, 1},   {"abc", 3, 3},   {"abc", 4, 4},        {"abc", 10, 10},
      {"\tx", 2, 9},   {"ab\tx", 4, 9}, {"1234567\tx", 9, 9}, {"12345678\tx", 10, 17},
      {"\t\t", 3, 17}, {"\t", 5, 12},   // beyond the end of a line that ends in a tab
      {"", 0, 1},      {"abc", -3, 1},  // before the line: its first column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule.DisplayColumn(c.text, c.ch), c.column) << c.text << " ch " << c.ch;
  }
}

TEST(ColumnRule, CharactersAtDisplayColumns) {
  const TColumnRule rule(8);
  struct Case {
    std::string_view text;
    int column;
    int ch;
    int start;
  };
  const Case cases[] = {
      {"abc", 2, 2, 2},       {"abc", 7, 7, 7},   {"\tx", 1, 1, 1},   {"\tx", 5, 1, 1},
      {"\tx", 9, 2, 9},       {"\tx", 12, 5, 12}, {"ab\tx", 6, 3, 3}, {"ab\t\tx", 12, 4, 9},
      {"ab\t\tx", 17, 5, 17}, {"abc", 0, 1, 1},  // before the line: its first character
  };
  for (const Case& c : cases) {
    const TColumnRule::TCharAt at = rule.CharAt(c.text, c.column);
    EXPECT_EQ(at.Char, c.ch) << c.text << " column " << c.column;
    EXPECT_EQ(at.StartColumn, c.start) << c.text << " column " << c.column;
  }
}

TEST(ColumnRule, TabWidthsOtherThanEight) {
  struct Case {
    int tabWidth;
    std::string_view text;
    int ch;
    int column;
  };
  const Case cases[] = {
      {1, "\t\tx", 3, 3}, {4, "a\tb", 3, 5}, {4, "abcd\tb", 6, 9}, {0, "\tx", 2, 2},  // 0 acts as 1
  };
  for (const Case& c : cases) {
    const TColumnRule rule(c.tabWidth);
    EXPECT_EQ(rule.DisplayColumn(c.text, c.ch), c.column) << c.tabWidth << " " << c.text;
    EXPECT_EQ(rule.CharAt(c.text, c.column).Char, c.ch) << c.tabWidth << " " << c.text;
  }
}

// Walks the line byte by byte: the plain reading of the rule, to hold the fast one against.
int SlowDisplayColumn(std::string_view text, int ch, int tabWidth) {
  long long col = 1;
  for (int i = 1; i < ch; ++i) {
    const bool tab = std::size_t(i - 1) < text.size() && text[std::size_t(i - 1)] == '\t';
    col = tab ? col + tabWidth - (col - 1) % tabWidth : col + 1;
  }
  return int(col);
}

// Random lines of letters and tabs, some short, some as wide as the caret's limit.
class LineMaker {
 public:
  std::uint32_t Next() { return seed_ = seed_ * 1103515245u + 12345u, (seed_ >> 16) & 0x7FFF; }
  std::string Line(int maxLength, int tabOneIn) {
    std::string text;
    const int length = int(Next() % std::uint32_t(maxLength + 1));
    for (int i = 0; i < length; ++i) {
      text += Next() % std::uint32_t(tabOneIn) == 0 ? '\t' : char('a' + Next() % 26);
    }
    return text;
  }

 private:
  std::uint32_t seed_ = 12345;
};

TEST(ColumnRule, BothDirectionsAgreeOnRandomLines) {
  LineMaker maker;
  for (int tabWidth : {8, 3, 1}) {
    const TColumnRule rule(tabWidth);
    for (int round = 0; round < 150; ++round) {
      // Every third line reaches the caret's limit, so columns near 1024 are covered.
      const std::string text =
          round % 3 == 0 ? maker.Line(kMaxCaretColumn + 20, 5) : maker.Line(40, 4);
      const int lastChar = round % 3 == 0 ? kMaxCaretColumn : int(text.size()) + 3;
      for (int ch = 1; ch <= lastChar; ++ch) {
        const int column = rule.DisplayColumn(text, ch);
        ASSERT_EQ(column, SlowDisplayColumn(text, ch, tabWidth)) << text << " ch " << ch;
        const TColumnRule::TCharAt at = rule.CharAt(text, column);
        ASSERT_EQ(at.Char, ch) << text;
        ASSERT_EQ(at.StartColumn, column) << text;
        // Every display column inside the character's span maps back to it.
        const int next = rule.DisplayColumn(text, ch + 1);
        ASSERT_GT(next, column);
        ASSERT_EQ(rule.CharAt(text, next - 1).Char, ch) << text << " ch " << ch;
        ASSERT_EQ(rule.CharAt(text, next - 1).StartColumn, column) << text << " ch " << ch;
        // The painter's step agrees with the mapping inside the line.
        if (std::size_t(ch) <= text.size()) {
          ASSERT_EQ(rule.NextColumn(text[std::size_t(ch - 1)], column), next);
        }
      }
    }
  }
}

TEST(ColumnRule, TheCaretLimitOnALineOfTabs) {
  const TColumnRule rule(8);
  const std::string tabs(kMaxCaretColumn + 10, '\t');
  const int column = rule.DisplayColumn(tabs, kMaxCaretColumn);
  EXPECT_EQ(column, 8 * (kMaxCaretColumn - 1) + 1);
  EXPECT_EQ(rule.CharAt(tabs, column).Char, kMaxCaretColumn);
  EXPECT_EQ(rule.CharAt(tabs, column + 7).Char, kMaxCaretColumn);
  EXPECT_EQ(rule.CharAt(tabs, column + 8).Char, kMaxCaretColumn + 1);
  // Past the end of a short line the limit is the same distance on.
  EXPECT_EQ(rule.DisplayColumn("\tab", kMaxCaretColumn), 8 + kMaxCaretColumn - 1);
  EXPECT_EQ(rule.CharAt("\tab", 8 + kMaxCaretColumn - 1).Char, kMaxCaretColumn);
}

TEST(ColumnRule, ColumnsBeyondWhatAnIntHoldsSaturate) {
  // 3000 tabs a million columns wide reach display column three billion.
  const std::string tabs(3000, '\t');
  const TColumnRule rule(1'000'000);
  EXPECT_EQ(rule.DisplayColumn(tabs, 2500), INT_MAX);
  EXPECT_EQ(rule.DisplayColumn(tabs, 2000), 1'999'000'001);
}

}  // namespace
}  // namespace tessary::editor
