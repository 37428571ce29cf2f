// TFxtCheckedEncoder: the encoder's output held back until a reader's view of the file's start
// agrees with the text, then passed on as it comes.
#include "fxt/file/FxtReadBack.h"

#include <algorithm>
#include <cstdio>

#include "fxt/codec/LineBreaks.h"

namespace tessary {
namespace {

// Large enough that a sink's system calls cost little beside the encoding, small enough to
// stay a few MiB whatever the text.
constexpr std::size_t kBlock = 512 * 1024;
// The start of a file that settles how it reads back: the separator is detected from its
// first chunk, the key and mask sit in its first eight bytes, and the trailer-sized tail past
// the chunk tells whether the chunk was the whole file.
constexpr std::size_t kCheckBytes = static_cast<std::size_t>(ChunkSize) + FxtTrailerSize;

}  // namespace

std::string TFxtReadBackFault::Reason() const {
  switch (kind) {
    case TKind::kFirstByte:
      return "the text does not begin with \"[\", so it would not read back as it is";
    case TKind::kSeparator: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", separator);
      return std::string("its entries would be read back split at the byte ") + hex +
             ", so it would not read back as it is";
    }
    case TKind::kStart:
      return "its start would not read back as it is";
    case TKind::kNul:
      return "line " + std::to_string(line) +
             " holds a NUL byte, which would read back as a line break";
  }
  return {};
}

std::string QuoteFxtLine(const std::string& line) {
  constexpr std::size_t kShown = 60;
  std::string out = "\"";
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
  }
  out += "\"";
  if (line.size() > kShown) out += "...";
  return out;
}

// ---- The text as it should read back --------------------------------------------------------

void TFxtCheckedEncoder::TCollapsed::Append(const std::uint8_t* bytes, std::size_t n,
                                            std::size_t limit) {
  for (std::size_t i = 0; i < n && text_.size() < limit; ++i) {
    const std::uint8_t c = bytes[i];
    // Lines are counted as TTextScan counts them; a NUL reads back as a break.
    if (StartsLineBreak(lastCr_, c)) ++line_;
    lastCr_ = c == kLineBreakCr;
    const bool isBreak = EndsLineBytes(c);
    if (!isBreak) {
      if (startPending_) {
        starts_.back() = line_;
        startPending_ = false;
      }
      text_.push_back(static_cast<char>(c));
    } else if (!inBreak_) {
      text_.push_back('\n');
      starts_.push_back(line_);
      startPending_ = true;
    }
    inBreak_ = isBreak;
  }
}

std::int64_t TFxtCheckedEncoder::TCollapsed::SourceLine(std::size_t index) const {
  if (index + 1 < starts_.size() || (index + 1 == starts_.size() && !startPending_))
    return starts_[index];
  return line_;
}

// ---- The encoder ----------------------------------------------------------------------------

TFxtCheckedEncoder::TFxtCheckedEncoder(TSink sink, TFaultHandler onFault)
    : sink_(std::move(sink)),
      onFault_(std::move(onFault)),
      out_(std::make_unique_for_overwrite<std::uint8_t[]>(TFxtEncoder::UpdateBound(kBlock))) {}

void TFxtCheckedEncoder::Add(const std::uint8_t* text, std::size_t n) {
  while (n > 0) {
    const std::size_t take = std::min(n, kBlock);
    AddBlock(text, take);
    text += take;
    n -= take;
  }
}

void TFxtCheckedEncoder::AddBlock(const std::uint8_t* text, std::size_t n) {
  if (empty_) firstByte_ = text[0];
  empty_ = false;
  scan_.Scan(text, n);
  if (scan_.FirstNulLine() != 0 && !nulReported_) {
    nulReported_ = true;
    TFxtReadBackFault fault;
    fault.kind = TFxtReadBackFault::TKind::kNul;
    fault.line = scan_.FirstNulLine();
    if (onFault_) onFault_(fault, written_);
  }
  if (!settled_) collapsed_.Append(text, n, kCheckBytes + 1);
  Emit(out_.get(), encoder_.Update(text, n, out_.get()), false);
}

void TFxtCheckedEncoder::Finish() {
  Emit(out_.get(), encoder_.Finish(out_.get()), true);
}

void TFxtCheckedEncoder::Emit(const std::uint8_t* bytes, std::size_t n, bool atEnd) {
  if (settled_) {
    if (sink_ && n > 0) {
      written_ = true;
      sink_(bytes, n);
    }
    return;
  }
  held_.append(reinterpret_cast<const char*>(bytes), n);
  if (atEnd || held_.size() >= kCheckBytes) Settle(atEnd);
}

void TFxtCheckedEncoder::Settle(bool atEnd) {
  settled_ = true;
  const bool whole = atEnd && held_.size() <= kCheckBytes;
  // A longer file's start is read as a reader would, its last trailer-sized part held back as
  // if more followed.
  const std::size_t prefix = std::min(held_.size(), kCheckBytes);
  TFxtDecoder decoder;
  std::string readBack(TFxtDecoder::UpdateBound(prefix), '\0');
  std::size_t got = decoder.Update(held_.data(), prefix, readBack.data());
  if (whole) got += decoder.End(readBack.data() + got);
  readBack.resize(got);
  const std::string& expected = collapsed_.Text();
  const std::size_t common = std::min(readBack.size(), expected.size());
  const std::size_t differ = static_cast<std::size_t>(
      std::mismatch(readBack.begin(), readBack.begin() + static_cast<std::ptrdiff_t>(common),
                    expected.begin())
          .first -
      readBack.begin());
  startReadsBack_ = whole ? readBack == expected : differ == readBack.size();
  if (!startReadsBack_) {
    TFxtReadBackFault fault;
    if (!empty_ && firstByte_ != '[') {
      fault.kind = TFxtReadBackFault::TKind::kFirstByte;
    } else if (decoder.Separator() != 1) {
      fault.kind = TFxtReadBackFault::TKind::kSeparator;
    } else {
      fault.kind = TFxtReadBackFault::TKind::kStart;
    }
    fault.separator = decoder.Separator();
    // Up to where they part, both hold the same lines.
    const auto lineIndex = static_cast<std::size_t>(
        std::count(readBack.begin(), readBack.begin() + static_cast<std::ptrdiff_t>(differ), '\n'));
    const std::size_t lineStart = readBack.rfind('\n', differ == 0 ? 0 : differ - 1);
    const std::size_t from = (lineStart == std::string::npos || differ == 0) ? 0 : lineStart + 1;
    fault.line = collapsed_.SourceLine(lineIndex);
    fault.readsBackAs = readBack.substr(from, readBack.find('\n', from) - from);
    if (onFault_) onFault_(fault, false);
  }
  std::string held;
  held.swap(held_);
  if (sink_ && !held.empty()) {
    written_ = true;
    sink_(reinterpret_cast<const std::uint8_t*>(held.data()), held.size());
  }
}

}  // namespace tessary
