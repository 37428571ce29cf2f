// The streaming UTF-8 reader: whole sequences through the code page, a cut one held over.
#include "fxt/charset/Utf8ToCodePage.h"

#include <string_view>

#include "fxt/codec/LineBreaks.h"

namespace tessary::charset {
namespace {

// The length a lead byte announces, or 0 for a byte no sequence starts with.
std::size_t SequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

constexpr char32_t kByteOrderMark = 0xFEFF;

}  // namespace

void TUtf8ToCodePage::Count(std::uint8_t b) {
  if (StartsLineBreak(afterCr_, b)) ++line_;
  afterCr_ = b == kLineBreakCr;
}

bool TUtf8ToCodePage::Put(char32_t c, std::uint8_t*& out) {
  const bool first = !started_;
  started_ = true;
  if (first && c == kByteOrderMark) return true;
  const int b = page_.FromUnicode(c);
  if (b >= 0) {
    *out++ = static_cast<std::uint8_t>(b);
    return true;
  }
  // Never longer than the sequence it came from, so out keeps to its room.
  const std::string_view sequence = page_.Decomposition(c);
  if (sequence.empty()) {
    fault_ = TFault{TFault::TKind::kNoByte, c, line_};
    return false;
  }
  for (char byte : sequence) *out++ = static_cast<std::uint8_t>(byte);
  return true;
}

std::size_t TUtf8ToCodePage::Add(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::uint8_t* const start = out;
  if (fault_) return 0;
  std::size_t i = 0;
  const auto malformed = [&] {
    fault_ = TFault{TFault::TKind::kMalformed, 0, line_};
    return static_cast<std::size_t>(out - start);
  };
  // Completes the sequence the last piece ended inside.
  if (heldCount_ > 0) {
    const std::size_t want = SequenceLength(held_[0]);
    while (heldCount_ < want && i < n) held_[heldCount_++] = in[i++];
    if (heldCount_ < want) return 0;
    char32_t c = 0;
    const std::string_view seq(reinterpret_cast<const char*>(held_), heldCount_);
    heldCount_ = 0;
    if (DecodeUtf8(seq, 0, c) != want) return malformed();
    if (!Put(c, out)) return static_cast<std::size_t>(out - start);
  }
  const std::string_view text(reinterpret_cast<const char*>(in), n);
  while (i < n) {
    const std::uint8_t lead = in[i];
    if (lead < 0x80) {
      // Line breaks are ASCII and so is most text: the short road.
      Count(lead);
      started_ = true;
      *out++ = lead;
      ++i;
      continue;
    }
    afterCr_ = false;
    const std::size_t want = SequenceLength(lead);
    if (want == 0) return malformed();
    if (n - i < want) {
      // Cut off by the end of the piece, unless it is already wrong.
      for (std::size_t k = i + 1; k < n; ++k)
        if ((in[k] & 0xC0) != 0x80) return malformed();
      while (i < n) held_[heldCount_++] = in[i++];
      break;
    }
    char32_t c = 0;
    if (DecodeUtf8(text, i, c) != want) return malformed();
    if (!Put(c, out)) return static_cast<std::size_t>(out - start);
    i += want;
  }
  return static_cast<std::size_t>(out - start);
}

void TUtf8ToCodePage::End() {
  if (!fault_ && heldCount_ > 0) fault_ = TFault{TFault::TKind::kMalformed, 0, line_};
  heldCount_ = 0;
}

}  // namespace tessary::charset
