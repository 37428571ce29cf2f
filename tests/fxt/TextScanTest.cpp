// The blank-line and NUL scan against its per-byte form, and the line-feed count.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FxtTestUtil.h"
#include "fxt/file/TextScan.h"

namespace tessary {
namespace {

TEST(TextScan, FindsTheFirstBlankLineAndNulByLine) {
  struct TCase {
    std::string text;
    std::int64_t blank, nul;
  };
  using namespace std::string_literals;
  const std::vector<TCase> cases = {
      {"a\r\nb\rc\nd", 0, 0},    {"\na", 1, 0},      {"a\n\nb", 2, 0},
      {"a\r\rb", 2, 0},          {"a\n\rb", 2, 0},   {"a\r\n\r\nb", 2, 0},
      {"a\r\nb\r\n\n", 3, 0},    {"a\nb\0c"s, 0, 2}, {"\0\n\n"s, 2, 1},
      {"a\rb\r\n\0\n\n"s, 4, 3}, {"a\r\n", 0, 0},    {"", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::Hex(c.text));
    for (bool scalar : {false, true}) {
      TTextScan scan;
      const auto* p = reinterpret_cast<const std::uint8_t*>(c.text.data());
      // One byte at a time, so that the state crosses every boundary.
      for (std::size_t i = 0; i < c.text.size(); ++i)
        scalar ? scan.ScanScalar(p + i, 1) : scan.Scan(p + i, 1);
      EXPECT_EQ(scan.FirstBlankLine(), c.blank);
      EXPECT_EQ(scan.FirstNulLine(), c.nul);
    }
  }
}

// The block path agrees with the per-byte one on long texts with rare breaks, runs and NULs
// at every offset within a block, split anywhere.
TEST(TextScan, BlockFormAgreesWithPerByteForm) {
  std::mt19937 rng(9);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', 'x', 'y', 'z', '[', '\xE9'};
  for (int round = 0; round < 400; ++round) {
    std::string text(1 + rng() % 3000, 'a');
    const unsigned density = 1 + rng() % 200;
    for (char& c : text) {
      if (rng() % density == 0)
        c = alphabet[rng() % sizeof alphabet];
      else if (rng() % 40 == 0)
        c = '\n';
    }
    TTextScan fast, slow;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    slow.ScanScalar(p, text.size());
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t n =
          std::min<std::size_t>(text.size() - at, rng() % 200 == 0 ? 1 : rng() % 1000);
      fast.Scan(p + at, n);
      at += n;
    }
    ASSERT_EQ(fast.FirstBlankLine(), slow.FirstBlankLine()) << round;
    ASSERT_EQ(fast.FirstNulLine(), slow.FirstNulLine()) << round;
  }
}

TEST(TextScan, CountsLineFeedsPastTheBlockEdges) {
  std::string text(70000, 'a');
  std::mt19937 rng(2);
  std::size_t expected = 0;
  for (char& c : text)
    if (rng() % 3 == 0) {
      c = '\n';
      ++expected;
    }
  // More than 255 blocks of sixteen, where per-lane counters must be folded.
  EXPECT_EQ(CountLineFeeds(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            expected);
  EXPECT_EQ(CountLineFeeds(reinterpret_cast<const std::uint8_t*>(text.data()) + 1, 20),
            std::size_t(std::count(text.begin() + 1, text.begin() + 21, '\n')));
}

}  // namespace
}  // namespace tessary
