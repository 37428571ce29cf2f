// Every code page table against the C library's iconv: each byte iconv defines must be the
// character our table gives it, and iconv must define the bytes a code page is known for.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "fxt/charset/CodePages.h"

namespace {

using tessary::charset::TCodePage;

// glibc names 874 WINDOWS-874 (or CP874); the others by their CP names.
std::string IconvName(int number) {
  return number == 874 ? "WINDOWS-874" : "CP" + std::to_string(number);
}

class TIconv {
 public:
  explicit TIconv(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  ~TIconv() {
    if (Ok()) iconv_close(cd_);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The UTF-8 of one byte, or nothing when iconv holds it undefined.
  std::optional<std::string> Convert(std::uint8_t byte) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char out[16];
    char* inp = in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1))
      return std::nullopt;
    // Hebrew and Vietnamese hold a letter back in case a combining mark follows: flush it.
    if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1))
      return std::nullopt;
    return std::string(out, static_cast<std::size_t>(outp - out));
  }

 private:
  iconv_t cd_;
};

TEST(CodePageIconv, EveryTableAgreesWithIconv) {
  ASSERT_EQ(TCodePage::All().size(), 10u);
  for (const TCodePage* page : TCodePage::All()) {
    const int number = page->Number();
    TIconv iconv(IconvName(number));
    ASSERT_TRUE(iconv.Ok()) << "iconv has no " << IconvName(number);
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const std::optional<std::string> expected = iconv.Convert(byte);
      if (!expected) continue;
      ++defined;
      const std::string ours(1, static_cast<char>(byte));
      EXPECT_EQ(page->ToUtf8(ours), *expected)
          << "code page " << number << ", byte 0x" << std::hex << b;
    }
    // The fewest any of them defines is Thai's 225; a converter that failed on everything
    // would otherwise pass.
    EXPECT_GE(defined, 225) << "code page " << number;
  }
}

TEST(CodePageIconv, UndefinedBytesAreTheOnesIconvLeavesOut) {
  // Where iconv defines nothing the table must still give a character no other byte has,
  // and only the bytes known to be undefined may lack a definition in iconv.
  const struct {
    int number;
    std::vector<int> undefined;
  } cases[] = {
      {1250, {0x81, 0x83, 0x88, 0x90, 0x98}},
      {1251, {0x98}},
      {1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
      {1253,
       {0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xAA,
        0xD2, 0xFF}},
      {1256, {}},
      {1257, {0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F, 0xA1, 0xA5}},
  };
  for (const auto& c : cases) {
    const TCodePage& page = *TCodePage::Find(c.number);
    TIconv iconv(IconvName(c.number));
    ASSERT_TRUE(iconv.Ok());
    std::vector<int> undefined;
    for (int b = 0; b < 256; ++b)
      if (!iconv.Convert(static_cast<std::uint8_t>(b))) undefined.push_back(b);
    EXPECT_EQ(undefined, c.undefined) << "code page " << c.number;
    for (int b : undefined) {
      const char32_t u = page.ToUnicode(static_cast<std::uint8_t>(b));
      const bool c1 = u == char32_t(b) && b < 0xA0;
      const bool privateUse = u >= 0xE000 && u <= 0xF8FF;
      EXPECT_TRUE(c1 || privateUse) << "code page " << c.number << ", byte 0x" << std::hex << b;
    }
  }
}

// A character a code page has no byte for, written by iconv's converter from UTF-8: its bytes,
// or nothing when iconv cannot write it.
std::optional<std::string> IconvWrite(iconv_t cd, char32_t c) {
  char in[4];
  std::size_t n = 0;
  if (c < 0x800) {
    in[n++] = static_cast<char>(0xC0 | (c >> 6));
  } else {
    in[n++] = static_cast<char>(0xE0 | (c >> 12));
    in[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  in[n++] = static_cast<char>(0x80 | (c & 0x3F));
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = n, outLeft = sizeof out;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1))
    return std::nullopt;
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1))
    return std::nullopt;
  return std::string(out, static_cast<std::size_t>(outp - out));
}

TEST(CodePageIconv, CharactersWithoutAByteAreWrittenAsIconvWritesThem) {
  // glibc's Vietnamese and Hebrew converters decompose what the code page cannot hold whole.
  // Where it puts the marks in an order that is not canonically equivalent (the acute before
  // the tilde), it writes another letter, and the table keeps the canonical order.
  const struct {
    int number;
    int atLeast;
    std::vector<char32_t> notEquivalent;
  } cases[] = {
      {1255, 30, {}},
      {1256, 0, {}},
      {1258, 170, {0x1E4C, 0x1E4D, 0x1E4E, 0x1E4F, 0x1E78, 0x1E79}},
  };
  for (const auto& c : cases) {
    const TCodePage& page = *TCodePage::Find(c.number);
    const iconv_t cd = iconv_open(IconvName(c.number).c_str(), "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int agreed = 0;
    for (char32_t u = 0xA0; u <= 0xFFFF; ++u) {
      if ((u >= 0xD800 && u <= 0xDFFF) || page.FromUnicode(u) >= 0) continue;
      const std::optional<std::string> theirs = IconvWrite(cd, u);
      const std::string ours(page.Decomposition(u));
      if (!theirs) continue;
      if (std::find(c.notEquivalent.begin(), c.notEquivalent.end(), u) != c.notEquivalent.end()) {
        EXPECT_NE(ours, *theirs);
        continue;
      }
      EXPECT_EQ(ours, *theirs) << "code page " << c.number << ", U+" << std::hex << +u;
      ++agreed;
    }
    iconv_close(cd);
    EXPECT_GE(agreed, c.atLeast) << "code page " << c.number;
  }
}

}  // namespace
