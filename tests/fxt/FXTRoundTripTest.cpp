// The property our files rest on: every labelled text we write reads back as itself, each
// run of line breaks as one LF, whatever the key.
#include <gtest/gtest.h>

#include <random>

#include "FxtTestUtil.h"
#include "fxt/io/FXTConv.h"

namespace tessary {
namespace {

TEST(FxtRoundTrip, RandomLabelledTextsReadBackWithAnyKey) {
  std::mt19937 rng(20240);
  for (int round = 0; round < 2000; ++round) {
    // Mostly short files (one chunk, trailer in view), some single-entry ones, and now and
    // then a file of several chunks.
    const int entries = round % 5 == 0 ? 1 : 1 + static_cast<int>(rng() % 12);
    const int maxLength = round % 100 == 0 ? 20000 : static_cast<int>(rng() % 40);
    const std::string text = test::RandomLabelledText(rng, entries, maxLength);
    const auto key = static_cast<std::uint8_t>(rng());
    const std::string file = test::EncodeWithKey(text, key);
    const std::string decoded = test::Decode(file);
    ASSERT_EQ(test::Hex(decoded, 200), test::Hex(test::Collapse(text), 200))
        << "round " << round << " key " << int(key) << " text " << test::Hex(text, 200);
    ASSERT_EQ(decoded, test::Collapse(text));
  }
}

}  // namespace
}  // namespace tessary
