// Helpers shared by the codec's tests: byte strings in and out of the drivers, chunked
// decoding, re-keyed and re-shifted files, and random labelled texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "fxt/io/FXTConv.h"
#include "fxt/io/Streams.h"

namespace tessary::test {

std::string Bytes(std::initializer_list<int> values);
std::string ToString(TMemoryStream& stream);
void Fill(TMemoryStream& stream, const std::string& bytes);

std::string Decode(const std::string& file);
std::string Encode(const std::string& text);
// Decodes file through DecodeChunk with buffers of bufSize bytes, as the driver would.
std::string DecodeInChunks(const std::string& file, std::int32_t bufSize);
// Each run of CR, LF and NUL becomes one LF.
std::string Collapse(const std::string& text);

// The file our encoder writes for text, as if built with key instead of the build's key.
std::string EncodeWithKey(const std::string& text, std::uint8_t key);
// The file our encoder writes for text, with every body byte stored under separator s
// instead of 1, and masked with key.
std::string EncodeWithSeparator(const std::string& text, std::uint8_t s, std::uint8_t key);

// A random text of the documented form: entries that each begin with a "[xxxx]" label of
// plain characters, with any bytes but line breaks after it, each ended by a run of CR, LF
// and NUL bytes (the editor ends every line, the last included, with CR LF).
std::string RandomLabelledText(std::mt19937& rng, int entries, int maxEntryLength);

// Hex dump for failure messages.
std::string Hex(const std::string& bytes, std::size_t limit = 64);

}  // namespace tessary::test
