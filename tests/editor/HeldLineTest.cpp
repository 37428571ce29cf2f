// The held line: edits anywhere match a string's, parts of itself may be put back into it, and
// typing near the start of a long line leaves the rest of it where it lies.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/HeldLine.h"

namespace tessary::editor {
namespace {

TEST(HeldLine, EditsMatchAString) {
  // Empty, short, and long enough to keep room in front.
  for (const std::size_t length : {std::size_t{0}, std::size_t{10}, THeldLine::kLong + 5000}) {
    SCOPED_TRACE(length);
    std::mt19937 rng(static_cast<unsigned>(length) + 1);
    std::string ref(length, ' ');
    for (char& c : ref) c = static_cast<char>('a' + rng() % 26);
    THeldLine line(ref);
    for (int step = 0; step < 400; ++step) {
      const std::size_t at = ref.empty() ? 0 : rng() % (ref.size() + 1);
      const std::size_t n = rng() % (std::min<std::size_t>(ref.size() - at, 40) + 1);
      std::string text(rng() % 60, static_cast<char>('A' + step % 26));
      switch (rng() % 4) {
        case 0:  // a piece of itself, put back somewhere else
          if (!ref.empty()) {
            const std::size_t from = rng() % ref.size();
            const std::size_t take = std::min<std::size_t>(ref.size() - from, rng() % 300);
            text = ref.substr(from, take);
            line.Replace(at, n, line.View().substr(from, take));
            ref.replace(at, n, text);
            break;
          }
          [[fallthrough]];
        case 1:
          line.Replace(at, n, text);
          ref.replace(at, n, text);
          break;
        case 2:  // typing near the start
          line.Replace(std::min<std::size_t>(at, 30), 0, "t");
          ref.insert(std::min<std::size_t>(at, 30), "t");
          break;
        default:  // a whole new content, sometimes a part of the old one
          if (rng() % 2 == 0 && !ref.empty()) {
            const std::size_t from = rng() % ref.size();
            ref = ref.substr(from);
            line.Assign(line.View().substr(from));
          } else {
            ref = text;
            line.Assign(text);
          }
          break;
      }
      ASSERT_EQ(line.View(), ref) << "step " << step;
    }
    line.Clear();
    EXPECT_EQ(line.View(), "");
    EXPECT_EQ(line.Capacity(), 0u);
  }
}

TEST(HeldLine, TypingAtTheStartOfALongLineLeavesTheRestInPlace) {
  const std::string text(THeldLine::kLong * 16, 'x');
  THeldLine line(text);
  const std::size_t capacity = line.Capacity();
  const char* last = &line.View().back();
  for (int i = 0; i < 1000; ++i) line.Replace(static_cast<std::size_t>(i % 900), 0, "t");
  for (int i = 0; i < 500; ++i) line.Replace(static_cast<std::size_t>(i % 400), 1, {});
  EXPECT_EQ(line.View().size(), text.size() + 500);
  EXPECT_EQ(&line.View().back(), last) << "the bytes behind the caret moved";
  EXPECT_EQ(line.Capacity(), capacity) << "the line was copied to a new block";
  // Once the room in front is used up the line moves once, and keeps room in front again.
  line.Replace(0, 0, std::string(THeldLine::kLong, 'f'));
  EXPECT_EQ(line.View().substr(0, 3), "fff");
  const char* moved = &line.View().back();
  line.Replace(10, 0, "again");
  EXPECT_EQ(&line.View().back(), moved);
}

TEST(HeldLine, MovesAndEmptiness) {
  THeldLine a("abc");
  THeldLine b(std::move(a));
  EXPECT_EQ(b.View(), "abc");
  EXPECT_EQ(a.View(), "");  // NOLINT(bugprone-use-after-move): a moved-from line is empty
  a = std::move(b);
  EXPECT_EQ(a.View(), "abc");
  THeldLine empty;
  empty.Replace(0, 0, {});
  empty.Replace(0, 0, "x");
  EXPECT_EQ(empty.View(), "x");
  empty.Replace(0, 1, {});
  EXPECT_EQ(empty.View(), "");
}

}  // namespace
}  // namespace tessary::editor
