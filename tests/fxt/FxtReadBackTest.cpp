// The read-back check both programs save by: it passes a text exactly when a reader gets the
// text back (line breaks aside), names the first line that would differ, and stops the output
// before any of a refused start leaves; a document's leading blank lines are left out.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "fxt/file/FxtFile.h"
#include "fxt/file/FxtReadBack.h"

namespace tessary {
namespace {

using TKind = TFxtReadBackFault::TKind;

struct TChecked {
  std::optional<TFxtReadBackFault> fault;  // the first one
  std::string output;
  bool startReadsBack = true;
};

// Runs text through the checked encoder in pieces of `piece` bytes, going on past faults.
TChecked Check(const std::string& text, std::size_t piece = 1 << 20) {
  TChecked result;
  TFxtCheckedEncoder encoder(
      [&](const std::uint8_t* bytes, std::size_t n) {
        result.output.append(reinterpret_cast<const char*>(bytes), n);
      },
      [&](const TFxtReadBackFault& fault, bool) {
        if (!result.fault) result.fault = fault;
      });
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += piece)
    encoder.Add(p + at, std::min(piece, text.size() - at));
  encoder.Finish();
  result.startReadsBack = encoder.StartReadsBack();
  return result;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(FxtReadBack, RefusesWhatReadsBackDifferentAndSaysWhere) {
  // Inside the first chunk, where the separator is detected, with no separator to vote for 1.
  const std::string longFirst = "[0001]a h\xE9" + std::string(33000, 'a');
  struct TCase {
    const char* what;
    std::string text;
    TKind kind;
    std::int64_t line;
  };
  const std::vector<TCase> cases = {
      {"a title label and unlabelled lines", Lines({"[Title]", "x {y}", "z"}), TKind::kSeparator,
       1},
      {"a euro sign after a short label",
       Lines({"[Title]", "The price is 5%\x80 today", "second line"}), TKind::kSeparator, 1},
      {"a first line over a chunk holding h\xE9", Lines({longFirst, "[0002]b"}), TKind::kSeparator,
       1},
      {"no opening bracket", "hello world\n", TKind::kFirstByte, 1},
      {"a leading blank line", "\r\n[0001]a\r\n", TKind::kFirstByte, 1},
      {"a NUL on line 3", Lines({"[0001]a", "[0002]b", std::string("[0003]c\0d", 9)}), TKind::kNul,
       3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TChecked checked = Check(c.text);
    ASSERT_TRUE(checked.fault.has_value());
    EXPECT_EQ(checked.fault->kind, c.kind);
    EXPECT_EQ(checked.fault->line, c.line);
    if (c.kind == TKind::kNul) continue;
    // What it says a line reads back as is what a reader gets.
    const std::string back = test::Decode(test::Encode(c.text));
    std::size_t from = 0;
    for (std::int64_t i = 1; i < c.line; ++i) from = back.find('\n', from) + 1;
    EXPECT_EQ(checked.fault->readsBackAs, back.substr(from, back.find('\n', from) - from)
                                              .substr(0, checked.fault->readsBackAs.size()));
    EXPECT_NE(test::Collapse(c.text), back);
  }
}

// The verdict agrees with a real round trip, on random labelled texts (some of which detection
// misreads) and on texts with unlabelled lines, in any chunking; the output is the encoder's.
TEST(FxtReadBack, AgreesWithARealRoundTrip) {
  std::mt19937 rng(17);
  int refused = 0, passed = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    switch (round % 3) {
      case 0:
        text = test::RandomLabelledText(rng, 1 + static_cast<int>(rng() % 40), 60);
        break;
      case 1: {
        text = "[Title]\r\n";
        const int lines = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < lines; ++i) {
          std::string line(rng() % 30, 'a');
          for (char& c : line) c = static_cast<char>(0x20 + rng() % 0xE0);
          text += line + "\r\n";
        }
        break;
      }
      default:
        text = test::RandomLabelledText(rng, 300 + static_cast<int>(rng() % 300), 200);
        break;
    }
    SCOPED_TRACE(test::Hex(text));
    const TChecked checked = Check(text, 1 + rng() % 70000);
    const bool readsBack = test::Decode(test::Encode(text)) == test::Collapse(text);
    // A NUL reads back as a line break, which the comparison above cannot tell from one.
    const bool hasNul = text.find('\0') != std::string::npos;
    ASSERT_EQ(!checked.fault.has_value(), readsBack && !hasNul) << round;
    ASSERT_EQ(checked.startReadsBack, readsBack) << round;
    ASSERT_EQ(checked.output, test::Encode(text)) << round;
    readsBack ? ++passed : ++refused;
  }
  // Both verdicts were exercised, or the agreement shows nothing.
  EXPECT_GT(refused, 0);
  EXPECT_GT(passed, 0);
}

// A handler that throws stops everything: not one byte of a refused start reaches the sink.
TEST(FxtReadBack, NothingLeavesBeforeTheStartIsSettled) {
  std::string sunk;
  TFxtCheckedEncoder encoder(
      [&](const std::uint8_t* bytes, std::size_t n) {
        sunk.append(reinterpret_cast<const char*>(bytes), n);
      },
      [](const TFxtReadBackFault&, bool someWritten) {
        EXPECT_FALSE(someWritten);
        throw std::runtime_error("refused");
      });
  const std::string text = Lines({"[Title]", "x {y}", "z"}) + std::string(100000, 'q');
  EXPECT_THROW(
      {
        encoder.Add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        encoder.Finish();
      },
      std::runtime_error);
  EXPECT_TRUE(sunk.empty());
}

struct TLines : TFxtLineSource {
  std::vector<std::string> lines;
  std::size_t LineCount() const override { return lines.size(); }
  std::string_view Line(std::size_t i) const override { return lines[i]; }
};

TEST(FxtReadBack, LeadingBlankLinesAreLeftOut) {
  struct TCase {
    std::vector<std::string> lines;
    std::string text;  // what the file holds encoded
  };
  const std::vector<TCase> cases = {
      {{}, ""},
      {{""}, ""},
      {{"", "", ""}, ""},
      {{"", "[0001]a", "", "[0002]b"}, "[0001]a\r\n\r\n[0002]b\r\n"},
  };
  for (const TCase& c : cases) {
    TLines lines;
    lines.lines = c.lines;
    TMemoryStream out;
    WriteFxtLines(lines, out, "doc.fxt");
    EXPECT_EQ(test::ToString(out), test::Encode(c.text));
  }
}

}  // namespace
}  // namespace tessary
