// Decode and encode throughput on a 100 MB FXT text, each reported as a ratio to memcpy of
// the same bytes (the counter x_memcpy; 1.0 means as fast as copying): the codec's loops
// (the one it picks on this processor, the per-byte reference and each instruction set),
// and the whole drivers with their streams. Saving a 100 MB, 2-million-line document through
// the FXT file module is timed in wall-clock milliseconds beside encoding the same text to a
// file as fxtconv does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fxt/codec/FXTKernels.h"
#include "fxt/file/FxtFile.h"
#include "fxt/io/FXTConv.h"
#include "fxt/io/SafeFileStream.h"

namespace {

using namespace tessary;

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

// CPU seconds of this thread: the machine is shared, and wall time would count the
// moments another process had the core.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs body once per iteration, after an untimed prepare, with a memcpy of the same number
// of bytes between two touched buffers timed just before it, so that both meet the same
// state of the machine. Reports the best of each and the ratio of their speeds (x_memcpy:
// 1.0 is as fast as copying).
template <typename Prepare, typename Body>
void Measure(benchmark::State& state, std::size_t bytes, Prepare prepare, Body body) {
  static std::vector<char> from, to;
  if (from.size() < bytes) {
    from.assign(bytes, 'a');
    to.assign(bytes, 'b');
  }
  double bestCopy = 1e9;
  double bestBody = 1e9;
  for (auto _ : state) {
    prepare();
    double t0 = CpuSeconds();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    bestCopy = std::min(bestCopy, CpuSeconds() - t0);
    t0 = CpuSeconds();
    body();
    const double t = CpuSeconds() - t0;
    bestBody = std::min(bestBody, t);
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["x_memcpy"] = bestCopy / bestBody;
  state.counters["best_ms"] = bestBody * 1e3;
  state.counters["memcpy_ms"] = bestCopy * 1e3;
}

template <typename Body>
void Measure(benchmark::State& state, std::size_t bytes, Body body) {
  Measure(
      state, bytes, [] {}, body);
}

using DecodeFn = std::size_t (*)(std::uint8_t*, std::size_t, std::uint8_t, bool&);
using EncodeFn = std::size_t (*)(const std::uint8_t*, std::size_t, std::uint8_t*, bool&);

bool Available(benchmark::State& state, bool available) {
  if (!available) state.SkipWithError("this processor lacks the instructions");
  return available;
}

// A decoding loop over the whole 100 MB body in place, as DecodeChunk runs it on each chunk
// (the body is restored, untimed, before each run). "fast" is the one the codec picks here.
void BM_Decode(benchmark::State& state, DecodeFn decode, bool available) {
  if (!Available(state, available)) return;
  TMemoryStream& fxt = FxtStream();
  const auto n = static_cast<std::size_t>(fxt.Size()) - FxtTrailer.size();
  std::vector<std::uint8_t> body(n);
  Measure(
      state, n, [&] { std::memcpy(body.data(), fxt.Memory(), n); },
      [&] {
        bool pending = false;
        benchmark::DoNotOptimize(decode(body.data(), n, 1, pending));
        benchmark::ClobberMemory();
      });
}

// An encoding loop from the 100 MB text into a buffer of twice its size, as EncodeChunk runs
// it on each chunk.
void BM_Encode(benchmark::State& state, EncodeFn encode, bool available) {
  if (!Available(state, available)) return;
  const std::string& text = Text();
  const std::size_t n = text.size();
  std::vector<std::uint8_t> out(2 * n, 0);
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  Measure(state, n, [&] {
    bool lastWasBreak = false;
    benchmark::DoNotOptimize(encode(in, n, out.data(), lastWasBreak));
    benchmark::ClobberMemory();
  });
}

// The drivers as the editor and fxtconv call them: chunks through the streams, and a new
// result stream each time, whose memory the system must first hand over page by page.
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

// A document of 2 million lines of about 50 bytes (100 MB), held as one block with a table of
// line starts, as the editor holds a loaded file.
struct TDocument : TFxtLineSource {
  std::string text;
  std::vector<std::size_t> starts;  // one per line, plus the end
  std::size_t LineCount() const override { return starts.size() - 1; }
  std::string_view Line(std::size_t i) const override {
    return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
  }
};

const TDocument& Document() {
  static const TDocument doc = [] {
    TDocument d;
    std::mt19937 rng(2);
    constexpr int kLines = 2'000'000;
    d.text.reserve(kLines * 52);
    char label[16];
    for (int line = 0; line < kLines; ++line) {
      d.starts.push_back(d.text.size());
      std::snprintf(label, sizeof label, "[%04d]", line % 10000);
      d.text += label;
      const int length = 30 + static_cast<int>(rng() % 30);
      for (int i = 0; i < length; ++i) {
        const unsigned r = rng() % 100;
        d.text.push_back(r < 3    ? static_cast<char>(0xC0 + rng() % 64)
                         : r < 17 ? ' '
                                  : static_cast<char>('a' + rng() % 26));
      }
    }
    d.starts.push_back(d.text.size());
    return d;
  }();
  return doc;
}

std::string BenchFile() {
  return (std::filesystem::temp_directory_path() / "tessary-bench-save.fxt").string();
}

// Wall-clock time, since saving waits for the disk; reports the best run in best_ms.
template <typename Body>
void MeasureWall(benchmark::State& state, std::size_t bytes, Body body) {
  double best = 1e9;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, t);
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["best_ms"] = best * 1e3;
}

// The window's Save: the document's lines streamed through the encoder into the safe writer.
void BM_SaveLines(benchmark::State& state) {
  const TDocument& doc = Document();
  MeasureWall(state, doc.text.size(), [&] { SaveFxtFile(BenchFile(), doc); });
  std::filesystem::remove(BenchFile());
}

// fxtconv encode of the same text (each line with CR LF) from memory to a file: the whole
// text through ConvertToFxt, then one write into the safe writer.
void BM_EncodeTextToFile(benchmark::State& state) {
  const TDocument& doc = Document();
  static TMemoryStream* text = [&] {
    auto* m = new TMemoryStream;
    for (std::size_t i = 0; i < doc.LineCount(); ++i) {
      const std::string_view line = doc.Line(i);
      m->WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
      m->WriteBuffer("\r\n", 2);
    }
    return m;
  }();
  MeasureWall(state, static_cast<std::size_t>(text->Size()), [&] {
    auto fxt = ConvertToFxt(*text);
    TSafeFileStream file(BenchFile());
    file.WriteBuffer(fxt->Memory(), fxt->Size());
    file.Commit();
  });
  std::filesystem::remove(BenchFile());
}

#define TESSARY_LOOP_BENCHMARKS(kind, decode, encode, available) \
  BENCHMARK_CAPTURE(BM_Decode, kind, decode, available)          \
      ->UseManualTime()                                          \
      ->Unit(benchmark::kMillisecond)                            \
      ->MinTime(2.0);                                            \
  BENCHMARK_CAPTURE(BM_Encode, kind, encode, available)          \
      ->UseManualTime()                                          \
      ->Unit(benchmark::kMillisecond)                            \
      ->MinTime(2.0)

TESSARY_LOOP_BENCHMARKS(fast, &fxtkernel::DecodeFast, &fxtkernel::EncodeFast, true);
TESSARY_LOOP_BENCHMARKS(scalar, &fxtkernel::DecodeScalar, &fxtkernel::EncodeScalar, true);
#if defined(__x86_64__)
TESSARY_LOOP_BENCHMARKS(sse2, &fxtkernel::DecodeSse2, &fxtkernel::EncodeSse2, true);
TESSARY_LOOP_BENCHMARKS(avx2, &fxtkernel::DecodeAvx2, &fxtkernel::EncodeAvx2,
                        fxtkernel::HaveAvx2());
TESSARY_LOOP_BENCHMARKS(avx512, &fxtkernel::DecodeAvx512, &fxtkernel::EncodeAvx512,
                        fxtkernel::HaveAvx512());
#endif
BENCHMARK(BM_ConvertFromFxt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ConvertToFxt)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeTextToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
