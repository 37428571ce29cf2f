// The codec's loops: the per-byte reference forms, and the choice among the block forms
// (FXTKernelsSse2/Avx2/Avx512.cpp) by what the processor offers.
#include "fxt/codec/FXTKernels.h"

#include "fxt/codec/FXTKernelSteps.h"

namespace tessary::fxtkernel {

// Holds the per-byte decode and encode loops, and routes the Fast forms on x86-64 to the widest
// block loop the processor supports, elsewhere straight to the per-byte loops. Both forms carry
// pending and lastWasBreak across calls the same way.
std::size_t DecodeScalar(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  return DecodeFrom(buf, 0, 0, n, s, pending);
}

std::size_t EncodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         bool& lastWasBreak) {
  std::size_t o = 0;
  // EncodeStep advances o by zero, one or two bytes, hence out's room of 2 * n.
  for (std::size_t i = 0; i < n; ++i) o = EncodeStep(in[i], out, o, lastWasBreak);
  return o;
}

#if defined(__x86_64__)

bool HaveAvx512() {
  // Probed once, on first call; without every one of these features the AVX2 or SSE2 loop runs
  // instead.
  static const bool have =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return have;
}

std::size_t DecodeFast(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  if (HaveAvx512()) return DecodeAvx512(buf, n, s, pending);
  return HaveAvx2() ? DecodeAvx2(buf, n, s, pending) : DecodeSse2(buf, n, s, pending);
}

std::size_t EncodeFast(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak) {
  if (HaveAvx512()) return EncodeAvx512(in, n, out, lastWasBreak);
  return HaveAvx2() ? EncodeAvx2(in, n, out, lastWasBreak) : EncodeSse2(in, n, out, lastWasBreak);
}

#else

std::size_t DecodeFast(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  return DecodeScalar(buf, n, s, pending);
}

std::size_t EncodeFast(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak) {
  return EncodeScalar(in, n, out, lastWasBreak);
}

#endif

}  // namespace tessary::fxtkernel
