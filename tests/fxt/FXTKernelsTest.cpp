// The block-at-a-time loops against the per-byte reference, on inputs dense with the bytes
// that force a decision and with every alignment of them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fxt/codec/FXTKernels.h"

namespace tessary::fxtkernel {
namespace {

// Random bytes drawn mostly from `special`, so that blocks mix clean and awkward bytes.
std::vector<std::uint8_t> Mixed(std::mt19937& rng, std::size_t n, const std::vector<int>& special,
                                int percent) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    b = static_cast<std::uint8_t>(static_cast<int>(rng() % 100) < percent
                                      ? special[rng() % special.size()]
                                      : static_cast<int>(rng() % 256));
  }
  return v;
}

using DecodeFn = std::size_t (*)(std::uint8_t*, std::size_t, std::uint8_t, bool&);
using EncodeFn = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, bool&);

// Every block loop this processor can run, with the name to report it by.
std::vector<std::pair<const char*, DecodeFn>> Decoders() {
  std::vector<std::pair<const char*, DecodeFn>> fns = {{"fast", &DecodeFast}};
#if defined(__x86_64__)
  fns.emplace_back("sse2", &DecodeSse2);
  if (HaveAvx2()) fns.emplace_back("avx2", &DecodeAvx2);
  if (HaveAvx512()) fns.emplace_back("avx512", &DecodeAvx512);
#endif
  return fns;
}

std::vector<std::pair<const char*, EncodeFn>> Encoders() {
  std::vector<std::pair<const char*, EncodeFn>> fns = {{"fast", &EncodeFast}};
#if defined(__x86_64__)
  fns.emplace_back("sse2", &EncodeSse2);
  if (HaveAvx2()) fns.emplace_back("avx2", &EncodeAvx2);
  if (HaveAvx512()) fns.emplace_back("avx512", &EncodeAvx512);
#endif
  return fns;
}

TEST(FxtKernels, BlockDecodersMatchScalar) {
  std::mt19937 rng(21);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = round < 2000 ? rng() % 80 : rng() % 5000;
    const auto s = static_cast<std::uint8_t>(round % 3 == 0 ? 1 : rng());
    const auto tag = static_cast<std::uint8_t>(s + 0xC3);
    const auto input =
        Mixed(rng, n, {s, tag, static_cast<std::uint8_t>(s + 0xC2)}, static_cast<int>(rng() % 60));
    const bool pendingIn = rng() % 4 == 0;
    std::vector<std::uint8_t> a = input;
    bool pa = pendingIn;
    const std::size_t na = DecodeScalar(a.data(), n, s, pa);
    for (const auto& [name, decode] : Decoders()) {
      std::vector<std::uint8_t> b = input;
      bool pb = pendingIn;
      const std::size_t nb = decode(b.data(), n, s, pb);
      ASSERT_EQ(na, nb) << name << " round " << round;
      ASSERT_EQ(pa, pb) << name << " round " << round;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(na), b.begin()))
          << name << " round " << round;
    }
  }
}

// A tag at every position around the 16-, 32- and 64-byte block edges, under the separator
// values whose arithmetic wraps (0 and 0xFF) as well as 1, followed by each continuation that
// needs care: another tag value, the one that reads as a line feed, a separator value.
TEST(FxtKernels, TagsAtBlockEdgesUnderWrappingSeparators) {
  for (const int sep : {0x00, 0x01, 0xFF}) {
    const auto s = static_cast<std::uint8_t>(sep);
    const auto tag = static_cast<std::uint8_t>(s + 0xC3);
    const std::uint8_t followers[] = {tag, static_cast<std::uint8_t>(s + 0xC0), s,
                                      static_cast<std::uint8_t>(s + 0x41)};
    for (std::size_t n = 1; n <= 140; ++n) {
      for (std::size_t at = 0; at < n; ++at) {
        for (const std::uint8_t follower : followers) {
          std::vector<std::uint8_t> input(n);
          for (std::size_t k = 0; k < n; ++k)
            input[k] = static_cast<std::uint8_t>(s + 'a' + k % 26);
          input[at] = tag;
          if (at + 1 < n) input[at + 1] = follower;
          for (const bool pendingIn : {false, true}) {
            std::vector<std::uint8_t> a = input;
            bool pa = pendingIn;
            const std::size_t na = DecodeScalar(a.data(), n, s, pa);
            for (const auto& [name, decode] : Decoders()) {
              std::vector<std::uint8_t> b = input;
              bool pb = pendingIn;
              const std::size_t nb = decode(b.data(), n, s, pb);
              ASSERT_EQ(na, nb) << name << " s " << sep << " n " << n << " tag at " << at;
              ASSERT_EQ(pa, pb) << name << " s " << sep << " n " << n << " tag at " << at;
              ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(na), b.begin()))
                  << name << " s " << sep << " n " << n << " tag at " << at;
            }
          }
        }
      }
    }
  }
}

TEST(FxtKernels, BlockEncodersMatchScalar) {
  std::mt19937 rng(22);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = round < 2000 ? rng() % 80 : rng() % 5000;
    const auto input =
        Mixed(rng, n, {0x00, 0x0A, 0x0D, 0xC0, 0xC3, 0xFF, 0xBF}, static_cast<int>(rng() % 60));
    const bool breakIn = rng() % 2 == 0;
    // Exactly 2 * n, so that the sanitizers catch a store past the end.
    std::vector<std::uint8_t> a(2 * n);
    bool la = breakIn;
    const std::size_t na = EncodeScalar(input.data(), n, a.data(), la);
    for (const auto& [name, encode] : Encoders()) {
      std::vector<std::uint8_t> b(2 * n);
      bool lb = breakIn;
      const std::size_t nb = encode(input.data(), n, b.data(), lb);
      ASSERT_EQ(na, nb) << name << " round " << round;
      ASSERT_EQ(la, lb) << name << " round " << round;
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(na), b.begin()))
          << name << " round " << round;
    }
  }
}

}  // namespace
}  // namespace tessary::fxtkernel
