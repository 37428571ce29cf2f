// The FXT codec on caller-given buffers: the steps a driver composes (separator detection,
// key, mask, body and text loops) and push-style decoder and encoder objects that take their
// input in any chunking. Nothing here reads or writes outside the buffers it is given, makes
// a system call or throws anything but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fxt/codec/FxtFormat.h"

namespace tessary {

inline constexpr std::size_t FxtTrailerSize = FxtTrailer.size();

// ---------------------------------------------------------------------------------------------
// Steps

// The separator value of a file, from the raw bytes of its start: count bytes, normally the
// first ChunkSize of the file. Bytes among the file's final six are left out, so that the
// trailer cannot rule out the value 1: fileSize tells where they start, and when it is unknown
// (negative) a count shorter than ChunkSize is taken to be the whole file.
std::uint8_t DetectFxtSeparator(const std::uint8_t* bytes, std::size_t count,
                                std::int64_t fileSize = -1);
// The key recovered from a file's first byte, which the text's "[" was stored in.
inline std::uint8_t RecoverFxtKey(std::uint8_t firstByte, std::uint8_t separator) {
  return static_cast<std::uint8_t>(firstByte - separator - 0x5B);
}
// Takes the mask of key off the body bytes that stand at file offsets [offset, offset + n)
// and below 8. Only for files of more than seven bytes.
void RemoveFxtMask(std::uint8_t* bytes, std::size_t n, std::uint64_t offset, std::uint8_t key);
// Decodes n body bytes (mask removed) in place; returns the text bytes now at the start.
// pending carries an escape tag from one call to the next.
std::size_t DecodeFxtBody(std::uint8_t* bytes, std::size_t n, std::uint8_t separator,
                          bool& pending);
// Encodes n text bytes into out, which has room for 2 * n; returns the bytes produced.
// lastWasBreak carries a run of line breaks from one call to the next.
std::size_t EncodeFxtText(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          bool& lastWasBreak);
// Adds KeyMask to the first min(n, 8) bytes of a text's output.
void ApplyFxtMask(std::uint8_t* out, std::size_t n);

// ---------------------------------------------------------------------------------------------
// Push decoder

// Decodes one FXT file whose bytes arrive in pieces of any size, from a source whose length
// is not known in advance (a pipe). The text is the same whatever the pieces: it holds back
// the file's start until it has seen enough to detect the separator as a whole-file read
// would, and always the last seven bytes, which may turn out to be the trailer.
class TFxtDecoder {
 public:
  // Bytes the decoder may hold back; Update(n) produces at most n + MaxHeld bytes.
  static constexpr std::size_t MaxHeld = static_cast<std::size_t>(ChunkSize) + FxtTrailerSize - 1;
  static constexpr std::size_t UpdateBound(std::size_t n) { return n + MaxHeld; }
  static constexpr std::size_t FinishBound() { return MaxHeld; }

  // Takes n more bytes of the file and writes the text they complete to out, which has room
  // for UpdateBound(n) bytes; returns the count written. out may be in itself or lie before
  // it in the same buffer (the bytes are moved to make room for held ones; once the file has
  // started, FxtTrailerSize bytes are held, and a piece read that far after out is not moved
  // at all); otherwise the two must not overlap.
  std::size_t Update(const void* in, std::size_t n, void* out);
  // Ends the file: writes what is left of the text (room for FinishBound()) and returns its
  // count. The decoder is then ready for another file.
  std::size_t Finish(void* out);
  // Ends the file as Finish does but keeps what was learnt of it (Started, Separator, Key,
  // BytesIn) for the caller to read; Reset before giving it another file.
  std::size_t End(void* out);
  // Drops all state and held bytes, to start a new file.
  void Reset();

  // Known once the file's start has been seen (after the first non-empty output or End).
  bool Started() const { return started_; }
  std::uint8_t Separator() const { return separator_; }
  std::uint8_t Key() const { return key_; }
  // File bytes taken so far.
  std::uint64_t BytesIn() const { return bytesIn_; }

 private:
  std::size_t Start(std::int64_t fileSize, std::uint8_t* out);
  std::size_t DecodeInPlace(std::uint8_t* bytes, std::size_t n);

  std::vector<std::uint8_t> head_;  // the file's start, until the separator is known
  std::uint8_t tail_[FxtTrailerSize] = {};
  std::size_t tailLen_ = 0;
  std::uint64_t bodyOffset_ = 0;  // file offset of the next body byte to decode
  std::uint64_t bytesIn_ = 0;
  bool started_ = false;
  bool pending_ = false;
  std::uint8_t separator_ = 1;
  std::uint8_t key_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Push encoder

// Encodes one text that arrives in pieces of any size into the bytes of an FXT file, the same
// bytes whatever the pieces: separator value 1, each run of CR, LF and NUL as one separator,
// characters from 0xC0 up escaped, the mask on the output of the first ChunkSize text bytes
// (only for a text longer than seven bytes, so the first bytes wait until that is known), and
// the trailer on Finish.
class TFxtEncoder {
 public:
  // Output bytes a text of at most seven bytes can have produced while it waits.
  static constexpr std::size_t MaxHeld = 14;
  static constexpr std::size_t UpdateBound(std::size_t n) { return 2 * n + MaxHeld; }
  static constexpr std::size_t FinishBound() { return MaxHeld + FxtTrailerSize; }

  // Takes n more text bytes and writes their encoded form to out, which has room for
  // UpdateBound(n) bytes and does not overlap in; returns the count written.
  std::size_t Update(const void* in, std::size_t n, void* out);
  // Ends the text: writes what is held and the trailer (room for FinishBound()); returns the
  // count. The encoder is then ready for another text.
  std::size_t Finish(void* out);
  void Reset();

  std::uint64_t BytesIn() const { return textIn_; }

 private:
  std::uint8_t held_[MaxHeld] = {};
  std::size_t heldLen_ = 0;
  std::uint64_t textIn_ = 0;
  std::uint64_t emitted_ = 0;
  std::uint64_t maskable_ = 0;  // output bytes below 8 that the first ChunkSize text bytes made
  std::uint64_t masked_ = 0;
  bool lastWasBreak_ = false;
};

}  // namespace tessary
