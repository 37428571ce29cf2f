// libFuzzer target for the FXT codec. An odd first byte feeds the rest to the decoder as a
// file and checks that the text is the same whatever the chunking, through the stream driver
// and the push decoder; an even one builds a labelled text from the rest and checks that it
// reads back after encoding, and that the push encoder writes the driver's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "fxt/codec/FXTKernels.h"
#include "fxt/codec/FxtCodec.h"
#include "fxt/io/FXTConv.h"

namespace {

using namespace tessary;

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  got:      %s\n  expected: %s\n", what, test::Hex(a, 120).c_str(),
               test::Hex(b, 120).c_str());
  std::abort();
}

// The decoder as one pass over the whole file, for comparison with the chunked one.
std::string ModelDecode(const std::string& file) {
  const auto size = static_cast<std::int64_t>(file.size());
  if (size == 0) return "";
  TFXTConversion detector;
  const auto first = static_cast<std::int32_t>(std::min<std::int64_t>(size, ChunkSize));
  detector.DetectSeparator(file.data(), first, size);
  const std::uint8_t s = detector.Separator();
  const auto key = static_cast<std::uint8_t>(static_cast<std::uint8_t>(file[0]) - s - 0x5B);
  const std::int64_t body = size > 7 ? size - 7 : 0;
  std::vector<std::uint8_t> bytes(file.begin(), file.begin() + body);
  if (size > 7) {
    for (std::int64_t i = 0; i < 8 && i < body; ++i)
      bytes[static_cast<std::size_t>(i)] -= static_cast<std::uint8_t>(key << i);
  }
  bool pending = false;
  const std::size_t n = fxtkernel::DecodeScalar(bytes.data(), bytes.size(), s, pending);
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(n));
}

// Runs input through a push codec in pieces of the given size.
template <class Codec>
std::string Push(const std::string& input, std::size_t piece) {
  Codec codec;
  std::string out;
  std::vector<char> buffer(Codec::UpdateBound(piece));
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t n = std::min(piece, input.size() - at);
    out.append(buffer.data(), codec.Update(input.data() + at, n, buffer.data()));
  }
  std::vector<char> last(Codec::FinishBound());
  out.append(last.data(), codec.Finish(last.data()));
  return out;
}

void FuzzDecoder(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  std::string file(reinterpret_cast<const char*>(data), size);
  // Now and then a file past the first chunk, so that chunk boundaries are crossed.
  if ((mode & 6) == 6 && !file.empty()) {
    const std::string unit = file;
    while (file.size() < 33000) file += unit;
  }
  const std::string expected = ModelDecode(file);
  const std::string driver = test::Decode(file);
  if (driver != expected) Fail("ConvertFromFxt differs from the one-pass model", driver, expected);
  if (file.size() >= 8 && (driver.empty() || driver[0] != '['))
    Fail("text of 8 or more bytes does not begin with [", driver, "[");
  // Tiny buffers over the short files; over the long ones, sizes that fall around the
  // first chunk's end and cost few calls.
  const bool tiled = file.size() > size;
  const std::vector<std::int32_t> sizes =
      tiled ? std::vector<std::int32_t>{997 + 31 * (mode >> 2), 32767, 32768, 65536}
            : std::vector<std::int32_t>{1, 2, 7, 16, 17, 1 + (mode >> 2), 32768};
  for (std::int32_t bufSize : sizes) {
    const std::string chunked = test::DecodeInChunks(file, bufSize);
    if (chunked != expected) Fail("chunked decoding differs", chunked, expected);
    const std::string pushed = Push<TFxtDecoder>(file, static_cast<std::size_t>(bufSize));
    if (pushed != expected) Fail("push decoding differs", pushed, expected);
  }
}

// A labelled text from the fuzzer's bytes: each entry a "[xxxx]" label of plain characters,
// then content up to the next line-break byte, then the run of break bytes there (CR LF if
// the input ends first).
std::string LabelledText(const std::uint8_t* data, std::size_t size) {
  std::string text;
  std::size_t i = 0;
  while (i < size || text.empty()) {
    text.push_back('[');
    for (int k = 0; k < 4; ++k) {
      char c = i < size ? static_cast<char>(data[i++] % 0xBF + 1) : 'x';
      if (c == '\r' || c == '\n') c = 'x';
      text.push_back(c);
    }
    text.push_back(']');
    auto isBreak = [](std::uint8_t b) { return b == 0x00 || b == 0x0A || b == 0x0D; };
    while (i < size && !isBreak(data[i])) text.push_back(static_cast<char>(data[i++]));
    if (i == size) {
      text += "\r\n";
      break;
    }
    while (i < size && isBreak(data[i])) text.push_back(static_cast<char>(data[i++]));
  }
  return text;
}

void FuzzRoundTrip(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  const std::string text = LabelledText(data, size);
  const std::string file = test::EncodeWithKey(text, static_cast<std::uint8_t>(mode * 37));
  const std::string decoded = test::Decode(file);
  const std::string expected = test::Collapse(text);
  if (decoded != expected) Fail("labelled text does not read back", decoded, expected);
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string driverFile = test::Encode(raw);
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{1} + (mode >> 3), size + 1}) {
    const std::string pushed = Push<TFxtEncoder>(raw, piece);
    if (pushed != driverFile) Fail("push encoding differs", pushed, driverFile);
  }

  // The block loops against the per-byte ones on the raw bytes.
  std::vector<std::uint8_t> a(2 * size + 1), b(2 * size + 1);
  bool la = mode & 4, lb = mode & 4;
  const std::size_t na = fxtkernel::EncodeScalar(data, size, a.data(), la);
  const std::size_t nb = fxtkernel::EncodeFast(data, size, b.data(), lb);
  if (na != nb || la != lb || !std::equal(a.begin(), a.begin() + static_cast<long>(na), b.begin()))
    Fail("EncodeFast differs from EncodeScalar", std::string(b.begin(), b.begin() + nb),
         std::string(a.begin(), a.begin() + na));
  std::vector<std::uint8_t> c(data, data + size), d(data, data + size);
  bool pc = mode & 8, pd = mode & 8;
  const std::size_t nc = fxtkernel::DecodeScalar(c.data(), size, mode, pc);
  const std::size_t nd = fxtkernel::DecodeFast(d.data(), size, mode, pd);
  if (nc != nd || pc != pd || !std::equal(c.begin(), c.begin() + static_cast<long>(nc), d.begin()))
    Fail("DecodeFast differs from DecodeScalar", std::string(d.begin(), d.begin() + nd),
         std::string(c.begin(), c.begin() + nc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  if (mode & 1) {
    FuzzDecoder(data + 1, size - 1, mode);
  } else {
    FuzzRoundTrip(data + 1, size - 1, mode);
  }
  return 0;
}
