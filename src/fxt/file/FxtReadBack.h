// The one rule both programs save by: a text is encoded only if a reader gets it back, line
// breaks aside. The encoder is exact once a reader has settled the separator, key and mask from
// the file's start, so the check is the start of the file read back as a reader would, plus a
// scan for NUL bytes, both made while the text streams through the encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fxt/codec/FxtCodec.h"
#include "fxt/file/TextScan.h"

namespace tessary {

// Why a text would not read back as it is, and where it first shows.
struct TFxtReadBackFault {
  enum class TKind {
    kFirstByte,  // the text does not begin with "[", so the key comes out wrong
    kSeparator,  // a reader would split the entries at another byte value
    kStart,      // the file's start reads back different for another reason
    kNul,        // a NUL byte, which reads back as a line break
  };
  TKind kind = TKind::kStart;
  // The separator a reader would detect (kSeparator).
  std::uint8_t separator = 1;
  // The first line, counted from 1 in the text as given, that would read back different.
  std::int64_t line = 0;
  // How that line would read back (kFirstByte, kSeparator, kStart); at most a screenful.
  std::string readsBackAs;

  // Why, as a clause: "the text does not begin with "[", so it would not read back as it is".
  std::string Reason() const;
};

// Shows a line on one terminal line whatever its code page: bytes outside printable ASCII as
// \xNN, quotes and backslashes escaped, in double quotes, a long line cut after "...".
std::string QuoteFxtLine(const std::string& line);

// Encodes a text fed in pieces and checks, before any encoded byte leaves, that the file's start
// reads back as the text did; NUL bytes are watched all the way.
class TFxtCheckedEncoder {
 public:
  using TSink = std::function<void(const std::uint8_t*, std::size_t)>;
  // Told of each fault as it is found, before the output that follows it leaves: it may throw to
  // stop the encoding (nothing more reaches the sink), or return to go on. someWritten says
  // whether some output has already left.
  using TFaultHandler = std::function<void(const TFxtReadBackFault&, bool someWritten)>;

  // A null sink only checks.
  TFxtCheckedEncoder(TSink sink, TFaultHandler onFault);

  // Takes the next n bytes of the text; any n.
  void Add(const std::uint8_t* text, std::size_t n);
  // Ends the text: the rest of the output and the trailer go to the sink.
  void Finish();

  // Whether the file's start has been read back yet (it is by Finish at the latest).
  bool Settled() const { return settled_; }
  // Whether the start reads back as it was; true until settled.
  bool StartReadsBack() const { return startReadsBack_; }
  const TTextScan& Scan() const { return scan_; }

 private:
  // The text as a reader should get it back (each run of CR, LF and NUL as one LF) while the
  // start is checked, with the line of the text where each of its lines begins.
  class TCollapsed {
   public:
    void Append(const std::uint8_t* bytes, std::size_t n, std::size_t limit);
    const std::string& Text() const { return text_; }
    // The line of the text where line index (from 0) of the collapsed text begins.
    std::int64_t SourceLine(std::size_t index) const;

   private:
    std::string text_;
    std::vector<std::int64_t> starts_{1};
    std::int64_t line_ = 1;
    bool inBreak_ = false;
    bool startPending_ = false;
    bool lastCr_ = false;
  };

  void AddBlock(const std::uint8_t* text, std::size_t n);
  void Emit(const std::uint8_t* bytes, std::size_t n, bool atEnd);
  void Settle(bool atEnd);

  TSink sink_;
  TFaultHandler onFault_;
  std::unique_ptr<std::uint8_t[]> out_;
  TFxtEncoder encoder_;
  TTextScan scan_;
  TCollapsed collapsed_;
  std::string held_;
  bool settled_ = false;
  bool startReadsBack_ = true;
  bool empty_ = true;
  bool nulReported_ = false;
  bool written_ = false;
  std::uint8_t firstByte_ = 0;
};

}  // namespace tessary
