// decode, encode and info over TInput and TOutput, a block at a time.
#include "Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "ConvIo.h"
#include "QuoteName.h"
#include "fxt/charset/CodePages.h"
#include "fxt/charset/Utf8ToCodePage.h"
#include "fxt/codec/FxtCodec.h"
#include "fxt/file/FxtReadBack.h"
#include "fxt/file/TextScan.h"
#include "fxt/io/SysCalls.h"

namespace tessary::fxtconv {
namespace {

// Large enough that system calls cost little beside the conversion, small enough that the
// whole program stays within a few MiB whatever the input.
constexpr std::size_t kBlock = 512 * 1024;
// A pipe hands over 64 KiB at a time; gathering a few of them makes fewer, larger writes.
constexpr std::size_t kGather = kBlock / 4;
using TSink = TFxtCheckedEncoder::TSink;

// The text as UTF-8 is converted this much at a time, so its buffer stays small.
constexpr std::size_t kUtf8Piece = 64 * 1024;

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

// The shared encoder and read-back check under fxtconv's policy: each fault is reported, and
// refused unless forced.
class TCheckedEncoder {
 public:
  // partialStays: what was written before a refusal stays where it went (standard output),
  // rather than being thrown away with a temporary file.
  TCheckedEncoder(TSink sink, bool force, bool partialStays, std::string name)
      : force_(force),
        partialStays_(partialStays),
        name_(std::move(name)),
        encoder_(std::move(sink), [this](const TFxtReadBackFault& fault, bool someWritten) {
          OnFault(fault, someWritten);
        }) {}

  void Add(const std::uint8_t* text, std::size_t n) { encoder_.Add(text, n); }
  void Finish() { encoder_.Finish(); }
  const TTextScan& Scan() const { return encoder_.Scan(); }

  // Thrown once the reasons are reported.
  struct TRefused {};

 private:
  void OnFault(const TFxtReadBackFault& fault, bool someWritten) {
    Warn(fault.Reason());
    if (fault.kind != TFxtReadBackFault::TKind::kNul) {
      const std::string which =
          fault.line == 1 ? "its first line" : "line " + std::to_string(fault.line);
      Warn(which + " would read back as " + QuoteFxtLine(fault.readsBackAs));
    }
    if (force_) return;
    Report(name_, someWritten && partialStays_ ? "output cut short; -f encodes it anyway"
                                               : "not encoded; -f encodes it anyway");
    throw TRefused();
  }

  void Warn(const std::string& text) const { Report(name_, force_ ? "warning: " + text : text); }

  bool force_;
  bool partialStays_;
  std::string name_;
  TFxtCheckedEncoder encoder_;
};

// "line 3: U+4E2D cannot be written in code page 1250".
void ReportUtf8Fault(const std::string& name, const charset::TUtf8ToCodePage::TFault& fault,
                     const charset::TCodePage& page) {
  std::string text = "line " + std::to_string(fault.line) + ": ";
  if (fault.kind == charset::TUtf8ToCodePage::TFault::TKind::kNoByte) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.character));
    text += std::string(code) + " cannot be written in code page " + std::to_string(page.Number());
  } else {
    text += "not UTF-8";
  }
  Report(name, text);
}

}  // namespace

void Report(const std::string& name, const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "fxtconv: %s: %s\n", QuoteName(name).c_str(), text.c_str());
}

int Decode(const std::string& inputName, const TCommandOptions& options) {
  TInput input(inputName);
  if (!options.force && input.IsTerminal()) throw TFailure(input.Name(), kNotFromTerminal);
  TOutput output(options.hasOutput ? &options.output : nullptr);
  output.Open();
  TFxtDecoder decoder;
  std::unique_ptr<char[]> utf8;
  if (options.utf8) utf8 = std::make_unique_for_overwrite<char[]>(3 * kUtf8Piece);
  DecodeStream(input, decoder, [&](const std::uint8_t* text, std::size_t n) {
    if (!options.utf8) return output.Write(reinterpret_cast<const char*>(text), n);
    for (std::size_t at = 0; at < n; at += kUtf8Piece) {
      const std::size_t piece = std::min(kUtf8Piece, n - at);
      output.Write(utf8.get(), options.utf8->ToUtf8(text + at, piece, utf8.get()));
    }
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
  // UTF-8 in: each block becomes the code page's bytes here before it is encoded.
  std::unique_ptr<std::uint8_t[]> bytes;
  std::optional<charset::TUtf8ToCodePage> fromUtf8;
  if (options.utf8) {
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock + 1);
    fromUtf8.emplace(*options.utf8);
  }
  try {
    while (const std::size_t n = ReadSome(input, buffer.get(), kBlock, kGather)) {
      if (!fromUtf8) {
        encoder.Add(buffer.get(), n);
        continue;
      }
      const std::size_t m = fromUtf8->Add(buffer.get(), n, bytes.get());
      if (m > 0) encoder.Add(bytes.get(), m);
      if (fromUtf8->Fault()) break;
    }
    if (fromUtf8) {
      fromUtf8->End();
      if (fromUtf8->Fault()) {
        ReportUtf8Fault(input.Name(), *fromUtf8->Fault(), *options.utf8);
        return 1;
      }
    }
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
  // Decoded text holds no NUL byte, and past the checked start re-encoding is exact, so the
  // start and the blank lines alone say whether the text survives.
  TFxtCheckedEncoder reencoder(nullptr, nullptr);
  TTextScan scan;
  std::int64_t entries = 0;
  bool beginsWithBracket = false;
  bool any = false;
  std::uint8_t last = '\n';
  DecodeStream(input, decoder, [&](const std::uint8_t* text, std::size_t n) {
    if (!any) beginsWithBracket = text[0] == '[';
    any = true;
    entries += static_cast<std::int64_t>(CountLineFeeds(text, n));
    last = text[n - 1];
    if (scan.FirstBlankLine() == 0) scan.Scan(text, n);
    if (!reencoder.Settled()) reencoder.Add(text, n);
  });
  if (!reencoder.Settled()) reencoder.Finish();
  if (last != '\n') ++entries;
  const bool roundTrip = reencoder.StartReadsBack() && scan.FirstBlankLine() == 0;
  std::printf(
      "%s: size %lld, separator 0x%02X, key 0x%02X, entries %lld, round-trip %s, "
      "begins with [ %s\n",
      QuoteName(name).c_str(), static_cast<long long>(input.Total()), decoder.Separator(),
      decoder.Key(), static_cast<long long>(entries), roundTrip ? "yes" : "no",
      beginsWithBracket ? "yes" : "no");
}

}  // namespace

int Info(const std::vector<std::string>& files, const TCommandOptions& options) {
  if (StandardDescriptorWasClosed(1)) throw TFailure::FromErrno(kStandardOutput, EBADF);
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
