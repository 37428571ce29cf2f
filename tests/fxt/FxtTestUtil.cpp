// Helpers shared by the codec's tests.
#include "FxtTestUtil.h"

#include <cstdio>
#include <vector>

namespace tessary::test {

// Each value is cut to one byte, so 0xC3 gives the byte 0xC3.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Copies all Size bytes from the start of the memory, whatever the stream's position.
std::string ToString(TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

void Fill(TMemoryStream& stream, const std::string& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Rewinds so the converter reads from the first byte rather than from the end of what was just
  // written.
  stream.SetPosition(0);
}

std::string Decode(const std::string& file) {
  TMemoryStream source;
  Fill(source, file);
  auto text = ConvertFromFxt(source);
  return ToString(*text);
}

std::string Encode(const std::string& text) {
  TMemoryStream source;
  Fill(source, text);
  auto file = ConvertToFxt(source);
  return ToString(*file);
}

// Reads until DecodeChunk returns zero or less; each positive return is the count of text bytes it
// put in the buffer.
std::string DecodeInChunks(const std::string& file, std::int32_t bufSize) {
  TMemoryStream source;
  Fill(source, file);
  TFXTConversion converter;
  std::vector<char> buffer(static_cast<std::size_t>(bufSize));
  std::string text;
  for (;;) {
    const std::int32_t k = converter.DecodeChunk(source, buffer.data(), bufSize);
    if (k <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(k));
  }
  return text;
}

// Example: "a\r\n\0b" gives "a\nb": the CR pushes one LF, and the LF and NUL after it are in the
// same run.
std::string Collapse(const std::string& text) {
  std::string out;
  bool inBreak = false;
  for (char c : text) {
    const bool isBreak = c == '\r' || c == '\n' || c == '\0';
    if (!isBreak)
      out.push_back(c);
    else if (!inBreak)
      out.push_back('\n');
    inBreak = isBreak;
  }
  return out;
}

std::string EncodeWithSeparator(const std::string& text, std::uint8_t s, std::uint8_t key) {
  std::string file = Encode(text);
  // The trailer is left as it is; only the bytes before it are rewritten.
  const std::size_t body = file.size() - FxtTrailer.size();
  // Only texts longer than seven bytes have their first eight bytes masked. For those bytes,
  // KeyMask[i] is taken off before the shift and key shifted left by i is added after it.
  const bool masked = text.size() > 7;
  for (std::size_t i = 0; i < body; ++i) {
    auto b = static_cast<std::uint8_t>(file[i]);
    if (masked && i < 8) b = static_cast<std::uint8_t>(b - KeyMask[i]);
    b = static_cast<std::uint8_t>(b - 1 + s);
    if (masked && i < 8) b = static_cast<std::uint8_t>(b + (key << i));
    file[i] = static_cast<char>(b);
  }
  return file;
}

std::string EncodeWithKey(const std::string& text, std::uint8_t key) {
  // With separator 1 the shift b - 1 + s is zero, so only the mask changes.
  return EncodeWithSeparator(text, 1, key);
}

std::string RandomLabelledText(std::mt19937& rng, int entries, int maxEntryLength) {
  auto byte = [&](int lo, int hi) {
    return static_cast<char>(std::uniform_int_distribution<int>(lo, hi)(rng));
  };
  auto plain = [&] {
    char c;
    // Plain bytes run from 0x01 to 0xBF, so they never hold NUL, CR or LF.
    do c = byte(0x01, 0xBF);
    while (c == '\r' || c == '\n');
    return c;
  };
  std::string text;
  for (int e = 0; e < entries; ++e) {
    text.push_back('[');
    for (int i = 0; i < 4; ++i) text.push_back(plain());
    text.push_back(']');
    const int length = std::uniform_int_distribution<int>(0, maxEntryLength)(rng);
    for (int i = 0; i < length; ++i) {
      // Mostly plain text, with a fair share of characters from 0xC0 up (0xC3 included).
      char c = byte(0, 9) < 7 ? plain() : byte(0x80, 0xFF);
      text.push_back(c);
    }
    const int run = std::uniform_int_distribution<int>(1, 4)(rng);
    static constexpr char kBreaks[] = {'\r', '\n', '\0'};
    for (int i = 0; i < run; ++i) text.push_back(kBreaks[rng() % 3]);
  }
  return text;
}

std::string Hex(const std::string& bytes, std::size_t limit) {
  std::string out;
  // Four bytes hold two hex digits, the space and snprintf's terminator.
  char cell[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += cell;
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

}  // namespace tessary::test
