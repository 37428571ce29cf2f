// The inner loops of the FXT codec over plain byte spans: a per-byte reference form and a
// block-at-a-time form that must produce the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessary::fxtkernel {

// Decodes n body bytes (mask already removed) in place and returns how many text bytes
// now start buf. pending says the byte before buf was an escape tag, and is left saying
// whether buf's last byte was one.
std::size_t DecodeScalar(std::uint8_t* buf, std::size_t n, std::uint8_t separator, bool& pending);
std::size_t DecodeFast(std::uint8_t* buf, std::size_t n, std::uint8_t separator, bool& pending);

// Encodes n text bytes into out, which has room for 2 * n, and returns the bytes produced.
// lastWasBreak carries an unfinished run of line breaks across calls.
std::size_t EncodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         bool& lastWasBreak);
std::size_t EncodeFast(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak);

#if defined(__x86_64__)
// The block loops that the Fast forms choose between: SSE2 is always there on x86-64, the
// others only where HaveAvx2() or HaveAvx512() (with VBMI2) says so.
bool HaveAvx2();
bool HaveAvx512();
std::size_t DecodeSse2(std::uint8_t* buf, std::size_t n, std::uint8_t separator, bool& pending);
std::size_t EncodeSse2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak);
std::size_t DecodeAvx2(std::uint8_t* buf, std::size_t n, std::uint8_t separator, bool& pending);
std::size_t EncodeAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak);
std::size_t DecodeAvx512(std::uint8_t* buf, std::size_t n, std::uint8_t separator, bool& pending);
std::size_t EncodeAvx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         bool& lastWasBreak);
#endif

}  // namespace tessary::fxtkernel
