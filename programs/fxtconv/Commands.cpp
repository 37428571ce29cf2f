// decode, encode and info over TInput and TOutput, a block at a time.
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "ConvIo.h"
#include "FxtCodec.h"
#include "TextScan.h"

namespace tessary::fxtconv {
namespace {

// Large enough that system calls cost little beside the conversion, small enough that the
// whole program stays within a few MiB whatever the input.
constexpr std::size_t kBlock = 512 * 1024;
// A pipe hands over 64 KiB at a time; gathering a few of them makes fewer, larger writes.
constexpr std::size_t kGather = kBlock / 4;
// The start of a file that settles how it reads back: the separator is detected from its
// first chunk, the key and mask sit in its first eight bytes, and the trailer-sized tail
// past the chunk tells whether the chunk was the whole file.
constexpr std::size_t kCheckBytes = static_cast<std::size_t>(ChunkSize) + FxtTrailerSize;

using TSink = std::function<void(const std::uint8_t*, std::size_t)>;

const char* const kNotFromTerminal = "FXT data not read from a terminal (use -f to force)";
const char* const kNotToTerminal = "FXT data not written to a terminal (use -f to force)";

// Reads until at least `least` bytes (or the end) have arrived, in as few reads as the
// source allows; returns the count, 0 only at the end.
std::size_t ReadSome(TInput& input, std::uint8_t* buffer, std::size_t room, std::size_t least) {
  std::size_t got = 0;
  while (got < least) {
    const std::size_t n = input.Read(reinterpret_cast<char*>(buffer) + got, room - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Decodes the whole of input and hands the text over a block at a time. The decoder is left
// ended, its separator and key there to read.
void DecodeStream(TInput& input, TFxtDecoder& decoder, const TSink& text) {
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(TFxtDecoder::UpdateBound(kBlock));
  std::uint8_t* buf = buffer.get();
  for (;;) {
    const std::size_t got = ReadSome(input, buf, kBlock, kGather);
    if (got == 0) break;
    // Decoded where it was read: the decoder moves the bytes up past the ones it held.
    const std::size_t n = decoder.Update(buf, got, buf);
    if (n > 0) text(buf, n);
  }
  const std::size_t n = decoder.End(buf);
  if (n > 0) text(buf, n);
}

// Shows a line on one terminal line whatever its code page: bytes outside printable ASCII
// as \xNN, quotes and backslashes escaped, a long line cut.
std::string Quote(const std::string& line) {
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

// Encodes a text fed in blocks and checks, before the first byte leaves, that the file's
// start reads back as the text did: the decoder's key, separator and mask are all settled
// there, and past it the encoding is exact but for NUL bytes, which TTextScan watches.
class TCheckedEncoder {
 public:
  // A null sink only checks. partialStays: what was written before a refusal stays where it
  // went (standard output), rather than being thrown away with a temporary file.
  TCheckedEncoder(TSink sink, bool force, bool partialStays, std::string name)
      : sink_(std::move(sink)),
        force_(force),
        partialStays_(partialStays),
        name_(std::move(name)),
        out_(std::make_unique_for_overwrite<std::uint8_t[]>(TFxtEncoder::UpdateBound(kBlock))) {}

  // n at most kBlock.
  void Add(const std::uint8_t* text, std::size_t n) {
    if (n == 0) return;
    if (empty_) firstByte_ = text[0];
    empty_ = false;
    scan_.Scan(text, n);
    if (scan_.FirstNulLine() != 0) RefuseNul();
    if (!settled_) collapse_.Append(text, n, collapsed_, kCheckBytes + 1);
    Emit(out_.get(), encoder_.Update(text, n, out_.get()));
  }

  void Finish() { Emit(out_.get(), encoder_.Finish(out_.get()), true); }

  bool Settled() const { return settled_; }
  bool ReadsBack() const { return readsBack_; }
  const TTextScan& Scan() const { return scan_; }

 private:
  void Emit(const std::uint8_t* bytes, std::size_t n, bool atEnd = false) {
    if (settled_) {
      sink_(bytes, n);
      return;
    }
    held_.append(reinterpret_cast<const char*>(bytes), n);
    if (atEnd || held_.size() >= kCheckBytes) Settle(atEnd);
  }

  void Settle(bool atEnd) {
    settled_ = true;
    const bool whole = atEnd && held_.size() <= kCheckBytes;
    // A longer file's start is read as a reader would, its last trailer-sized part held
    // back as if more followed.
    const std::size_t prefix = std::min(held_.size(), kCheckBytes);
    TFxtDecoder decoder;
    std::string readBack(TFxtDecoder::UpdateBound(prefix), '\0');
    std::size_t got = decoder.Update(held_.data(), prefix, readBack.data());
    if (whole) got += decoder.End(readBack.data() + got);
    readBack.resize(got);
    const std::uint8_t separator = decoder.Separator();
    readsBack_ = whole ? readBack == collapsed_
                       : readBack.size() <= collapsed_.size() &&
                             collapsed_.compare(0, readBack.size(), readBack) == 0;
    if (!readsBack_) {
      std::string why;
      if (!empty_ && firstByte_ != '[') {
        why = "the text does not begin with \"[\", so it would not read back as it is";
      } else if (separator != 1) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", separator);
        why = std::string("its entries would be read back split at the byte ") + hex +
              ", so it would not read back as it is";
      } else {
        why = "its start would not read back as it is";
      }
      const std::string firstLine = readBack.substr(0, readBack.find('\n'));
      if (sink_) {
        Warn(why);
        Warn("its first line would read back as " + Quote(firstLine));
        Refuse(false);
      }
    }
    std::string held;
    held.swap(held_);
    if (sink_) sink_(reinterpret_cast<const std::uint8_t*>(held.data()), held.size());
  }

  void Warn(const std::string& text) const { Report(name_, force_ ? "warning: " + text : text); }

  // Stops the encoding unless forced; what was held back is never written.
  void Refuse(bool someWritten) {
    if (force_) return;
    Report(name_, someWritten && partialStays_ ? "output cut short; -f encodes it anyway"
                                               : "not encoded; -f encodes it anyway");
    throw TRefused();
  }

  void RefuseNul() {
    if (nulReported_ || !sink_) return;
    nulReported_ = true;
    Warn("line " + std::to_string(scan_.FirstNulLine()) +
         " holds a NUL byte, which would read back as a line break");
    Refuse(settled_);
  }

 public:
  // Thrown once the reasons are reported.
  struct TRefused {};

 private:
  TSink sink_;
  bool force_;
  bool partialStays_;
  std::string name_;
  std::unique_ptr<std::uint8_t[]> out_;
  TFxtEncoder encoder_;
  TTextScan scan_;
  TCollapse collapse_;
  std::string collapsed_;
  std::string held_;
  bool settled_ = false;
  bool readsBack_ = true;
  bool empty_ = true;
  bool nulReported_ = false;
  std::uint8_t firstByte_ = 0;
};

}  // namespace

void Report(const std::string& name, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "fxtconv: %s: %s\n", name.c_str(), text.c_str());
}

int Decode(const std::string& inputName, const TCommandOptions& options) {
  TInput input(inputName);
  if (!options.force && input.IsTerminal()) throw TFailure(input.Name(), kNotFromTerminal);
  TOutput output(options.hasOutput ? &options.output : nullptr);
  output.Open();
  TFxtDecoder decoder;
  DecodeStream(input, decoder, [&](const std::uint8_t* text, std::size_t n) {
    output.Write(reinterpret_cast<const char*>(text), n);
  });
  output.Finish();
  return 0;
}

int Encode(const std::string& inputName, const TCommandOptions& options) {
  TInput input(inputName);
  TOutput output(options.hasOutput ? &options.output : nullptr);
  if (!options.force && output.IsTerminal()) throw TFailure(output.Name(), kNotToTerminal);
  output.Open();
  TCheckedEncoder encoder(
      [&](const std::uint8_t* bytes, std::size_t n) {
        output.Write(reinterpret_cast<const char*>(bytes), n);
      },
      options.force, !options.hasOutput || options.output == "-", input.Name());
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  try {
    while (const std::size_t n = ReadSome(input, buffer.get(), kBlock, kGather))
      encoder.Add(buffer.get(), n);
    encoder.Finish();
  } catch (const TCheckedEncoder::TRefused&) {
    return 1;
  }
  output.Finish();
  if (const std::int64_t blank = encoder.Scan().FirstBlankLine(); blank != 0)
    Report(input.Name(), "warning: line " + std::to_string(blank) +
                             " is blank; blank lines are not stored and will not read back");
  return 0;
}

namespace {

void InfoOne(const std::string& name, const TCommandOptions& options) {
  TInput input(name);
  if (!options.force && input.IsTerminal()) throw TFailure(input.Name(), kNotFromTerminal);
  TFxtDecoder decoder;
  // Decoded text holds no NUL byte, and past the checked start re-encoding is exact, so
  // the start alone says whether the text survives.
  TCheckedEncoder reencoder(nullptr, true, false, input.Name());
  std::int64_t entries = 0;
  bool beginsWithBracket = false;
  bool any = false;
  std::uint8_t last = '\n';
  DecodeStream(input, decoder, [&](const std::uint8_t* text, std::size_t n) {
    if (!any) beginsWithBracket = text[0] == '[';
    any = true;
    entries += static_cast<std::int64_t>(CountLineFeeds(text, n));
    last = text[n - 1];
    for (std::size_t i = 0; i < n && !reencoder.Settled();) {
      const std::size_t take = std::min(n - i, kBlock);
      reencoder.Add(text + i, take);
      i += take;
    }
  });
  if (!reencoder.Settled()) reencoder.Finish();
  if (last != '\n') ++entries;
  std::printf(
      "%s: size %lld, separator 0x%02X, key 0x%02X, entries %lld, round-trip %s, "
      "begins with [ %s\n",
      name.c_str(), static_cast<long long>(input.Total()), decoder.Separator(), decoder.Key(),
      static_cast<long long>(entries), reencoder.ReadsBack() ? "yes" : "no",
      beginsWithBracket ? "yes" : "no");
}

}  // namespace

int Info(const std::vector<std::string>& files, const TCommandOptions& options) {
  int status = 0;
  for (const std::string& name : files) {
    try {
      InfoOne(name, options);
    } catch (const TFailure& e) {
      Report(e.Name(), e.Reason());
      status = 1;
    }
  }
  return status;
}

}  // namespace tessary::fxtconv
