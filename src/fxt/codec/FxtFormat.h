// The FXT format's constants, shared by the codec, its I/O drivers and the tools.
#pragma once

#include <array>
#include <cstdint>

#ifndef TESSARY_FXT_KEY
#define TESSARY_FXT_KEY 0x37
#endif

namespace tessary {

// The key our encoder masks the first eight bytes with; readers recover it from each file.
inline constexpr std::uint8_t EncoderKey = (TESSARY_FXT_KEY);
static_assert((TESSARY_FXT_KEY) >= 0 && (TESSARY_FXT_KEY) <= 255, "the FXT key is one byte");

// Taken off a character from 0xC0 up before it is stored after the tag.
inline constexpr std::uint8_t EscapeOffset = 0x40;
// The escape tag as our encoder stores it: 0xC3 under the separator value 1.
inline constexpr std::uint8_t EscapeByte = 0xC4;

constexpr std::array<std::uint8_t, 8> MakeKeyMask(std::uint8_t key) {
  std::array<std::uint8_t, 8> mask{};
  for (int i = 0; i < 8; ++i) mask[i] = static_cast<std::uint8_t>(key << i);
  return mask;
}
// Entry i is added to output byte i of a text longer than seven bytes.
inline constexpr std::array<std::uint8_t, 8> KeyMask = MakeKeyMask(EncoderKey);

inline constexpr std::array<std::uint8_t, 7> FxtTrailer = {0x5C, 0x5E, 0x1A, 0x01,
                                                           0x5D, 0x5C, 0x5E};
// The chunk the drivers work in; the separator is detected from a file's first ChunkSize
// bytes, and only a text's first ChunkSize bytes can carry the mask.
inline constexpr std::int32_t ChunkSize = 32768;

}  // namespace tessary
