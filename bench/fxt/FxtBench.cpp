// Decode and encode throughput on a 100 MB FXT text, each reported as a ratio to memcpy of
// the same bytes (the counter x_memcpy; 1.0 means as fast as copying).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FXTConv.h"
#include "FXTKernels.h"

namespace {

using namespace tessary;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kTextSize = 100u << 20;

// Entries with "[xxxx]" labels and words of about six letters; lines of about a hundred
// bytes, so CR LF makes some 2% of the text; about 3% of the characters from 0xC0 up.
const std::string& Text() {
  static const std::string text = [] {
    std::mt19937 rng(1);
    std::string t;
    t.reserve(kTextSize + 256);
    int entry = 0;
    char label[16];
    while (t.size() < kTextSize) {
      std::snprintf(label, sizeof label, "[%04d]", entry++ % 10000);
      t += label;
      const int length = 60 + static_cast<int>(rng() % 80);
      for (int i = 0; i < length; ++i) {
        const unsigned r = rng() % 100;
        if (r < 3)
          t.push_back(static_cast<char>(0xC0 + rng() % 64));
        else if (r < 17)
          t.push_back(' ');
        else
          t.push_back(static_cast<char>('a' + rng() % 26));
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

TMemoryStream& TextStream() {
  static TMemoryStream* s = [] {
    auto* m = new TMemoryStream;
    m->WriteBuffer(Text().data(), static_cast<std::int64_t>(Text().size()));
    return m;
  }();
  return *s;
}

TMemoryStream& FxtStream() {
  static TMemoryStream* s = ConvertToFxt(TextStream()).release();
  return *s;
}

// Seconds per memcpy of n bytes between buffers that are already touched; best of a few.
double MemcpySeconds(std::size_t n) {
  static std::vector<std::pair<std::size_t, double>> cache;
  for (auto& [size, secs] : cache)
    if (size == n) return secs;
  std::vector<char> from(n, 'a'), to(n, 'b');
  double best = 1e9;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  cache.emplace_back(n, best);
  return best;
}

// Runs body once per iteration, timing it, and reports throughput and the ratio to memcpy.
template <typename Body>
void Measure(benchmark::State& state, std::size_t bytes, Body body) {
  const double memcpySecs = MemcpySeconds(bytes);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    body();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double perIteration = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["x_memcpy"] = memcpySecs / perIteration;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Memcpy(benchmark::State& state) {
  TMemoryStream& fxt = FxtStream();
  const auto n = static_cast<std::size_t>(fxt.Size());
  std::vector<char> to(n, 'b');
  Measure(state, n, [&] {
    std::memcpy(to.data(), fxt.Memory(), n);
    benchmark::ClobberMemory();
  });
}

// The whole driver, as the editor and fxtconv call it: a new result stream every time.
void BM_ConvertFromFxt(benchmark::State& state) {
  TMemoryStream& fxt = FxtStream();
  Measure(state, static_cast<std::size_t>(fxt.Size()), [&] {
    auto text = ConvertFromFxt(fxt);
    benchmark::DoNotOptimize(text->Memory());
  });
}

void BM_ConvertToFxt(benchmark::State& state) {
  TMemoryStream& text = TextStream();
  Measure(state, static_cast<std::size_t>(text.Size()), [&] {
    auto fxt = ConvertToFxt(text);
    benchmark::DoNotOptimize(fxt->Memory());
  });
}

// The loops alone, chunk by chunk into a reused output block, fast form and reference.
template <bool Fast>
void BM_DecodeLoop(benchmark::State& state) {
  TMemoryStream& fxt = FxtStream();
  const auto n = static_cast<std::size_t>(fxt.Size());
  std::vector<std::uint8_t> out(n), work(ChunkSize);
  Measure(state, n, [&] {
    bool pending = false;
    std::size_t o = 0;
    for (std::size_t at = 0; at < n; at += ChunkSize) {
      const std::size_t k = std::min<std::size_t>(ChunkSize, n - at);
      std::memcpy(work.data(), fxt.Memory() + at, k);
      const std::size_t m = Fast ? fxtkernel::DecodeFast(work.data(), k, 1, pending)
                                 : fxtkernel::DecodeScalar(work.data(), k, 1, pending);
      std::memcpy(out.data() + o, work.data(), m);
      o += m;
    }
    benchmark::DoNotOptimize(out.data());
  });
}

template <bool Fast>
void BM_EncodeLoop(benchmark::State& state) {
  const std::string& text = Text();
  const std::size_t n = text.size();
  std::vector<std::uint8_t> out(2 * n), work(2 * ChunkSize);
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  Measure(state, n, [&] {
    bool lastWasBreak = false;
    std::size_t o = 0;
    for (std::size_t at = 0; at < n; at += ChunkSize) {
      const std::size_t k = std::min<std::size_t>(ChunkSize, n - at);
      const std::size_t m = Fast ? fxtkernel::EncodeFast(in + at, k, work.data(), lastWasBreak)
                                 : fxtkernel::EncodeScalar(in + at, k, work.data(), lastWasBreak);
      std::memcpy(out.data() + o, work.data(), m);
      o += m;
    }
    benchmark::DoNotOptimize(out.data());
  });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ConvertFromFxt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ConvertToFxt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_DecodeLoop, true)->Name("BM_DecodeLoop/fast")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodeLoop, false)
    ->Name("BM_DecodeLoop/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeLoop, true)->Name("BM_EncodeLoop/fast")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EncodeLoop, false)
    ->Name("BM_EncodeLoop/scalar")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
