// Every code page table against the C library's iconv: each byte iconv defines must be the
// character our table gives it, and iconv must define the bytes a code page is known for.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "CodePages.h"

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

}  // namespace
