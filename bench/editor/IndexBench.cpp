// The index of line starts on a 100 MB, two-million-line text, each figure paired with the same
// work done without it in the same run: building it against loading the lines, a keystroke
// with it kept current against the line list's own edit, and its look-ups both ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "LineStarts.h"
#include "SynDocument.h"
#include "SynLines.h"

namespace {

using namespace tessary::editor;

constexpr int kLines = 2'000'000;

const std::string& BigText() {
  static const std::string text = [] {
    std::mt19937 rng(42);
    std::string t;
    t.reserve(kLines * 52ull);
    for (int i = 0; i < kLines; ++i) {
      t.append(20 + rng() % 60, static_cast<char>('a' + i % 26));
      t += '\n';
    }
    return t;
  }();
  return text;
}

char* Block() {
  const std::string& t = BigText();
  char* block = static_cast<char*>(std::malloc(t.size() + 1));
  if (block == nullptr) std::abort();
  std::memcpy(block, t.data(), t.size());
  return block;
}

// A line list of its own holding the text, for a benchmark that edits it and keeps it.
TSynLines* LoadedLines() {
  auto* lines = new TSynLines;
  lines->Load(TBlock<char>(Block()), 0, BigText().size());
  return lines;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Loading the lines (before), then building the index over them: what the first look-up after a
// load costs (the document builds it then, not at the load).
void BM_LoadThenBuild(benchmark::State& state) {
  double load = 0, build = 0;
  std::size_t indexBytes = 0;
  for (auto _ : state) {
    TSynLines lines;
    char* block = Block();
    auto t0 = std::chrono::steady_clock::now();
    lines.Load(TBlock<char>(block), 0, BigText().size());
    const double l = Since(t0);
    auto t1 = std::chrono::steady_clock::now();
    TLineStarts index(lines);
    const double b = Since(t1);
    benchmark::DoNotOptimize(index.Length());
    load += l;
    build += b;
    indexBytes = index.MemoryUsed();
    state.SetIterationTime(l + b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1000 * load / n;
  state.counters["index_ms"] = 1000 * build / n;
  state.counters["index_over_load"] = build / load;
  state.counters["index_bytes_per_text_byte"] =
      static_cast<double>(indexBytes) / static_cast<double>(BigText().size());
}
BENCHMARK(BM_LoadThenBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A keystroke and its Backspace as the line list makes them (before) and with the index told
// (after), at the given line: 0 is the worst case, every block after it owes the change.
void BM_KeystrokePaired(benchmark::State& state) {
  static TSynLines* lines = LoadedLines();
  static TLineStarts* index = new TLineStarts(*lines);
  const int line = static_cast<int>(state.range(0));
  constexpr int kRounds = 1000;
  double before = 0, after = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      lines->Splice(line, 0, 0, "q");
      lines->Splice(line, 0, 1, {});
    }
    before += Since(t0);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      lines->Splice(line, 0, 0, "q");
      index->Resized(line, 1);
      lines->Splice(line, 0, 1, {});
      index->Resized(line, -1);
    }
    const double a = Since(t1);
    after += a;
    state.SetIterationTime(a);  // for a batch of kRounds; the counters are per keystroke
  }
  const double n = static_cast<double>(state.iterations()) * kRounds;
  state.counters["list_us"] = 1e6 * before / n;
  state.counters["with_index_us"] = 1e6 * after / n;
}
BENCHMARK(BM_KeystrokePaired)->Arg(0)->Arg(kLines / 2)->Arg(kLines - 1)->UseManualTime();

// Keystrokes alternating between the start and the end: the step moves across every block.
void BM_KeystrokesFarApart(benchmark::State& state) {
  static TSynLines* lines = LoadedLines();
  static TLineStarts* index = new TLineStarts(*lines);
  int i = 0;
  for (auto _ : state) {
    const int line = (i++ % 2) ? kLines - 1 : 0;
    lines->Splice(line, 0, 0, "q");
    index->Resized(line, 1);
  }
}
BENCHMARK(BM_KeystrokesFarApart)->Unit(benchmark::kMicrosecond);

// The document's own keystroke and Enter at the start of the text, its index kept current,
// with a watcher asking for the changed text (a screen reader listening) and without.
class TListener : public TSynDocumentWatcher {
 public:
  explicit TListener(bool wants) : wants_(wants) {}
  void DocumentChanged(const TSynChange&) override {}
  bool WantsEdits() const override { return wants_; }

 private:
  bool wants_;
};

void BM_DocumentKeystroke(benchmark::State& state) {
  static TSynDocument* d = [] {
    auto* doc = new TSynDocument;
    doc->SetText(BigText());
    return doc;
  }();
  TListener listener(state.range(0) != 0);
  d->AddWatcher(&listener);
  for (auto _ : state) {
    d->InsertText({1, 1}, "q", crTyping);
    d->InsertText({2, 1}, "\n", crLineBreak);
    d->Undo(false);
    d->Undo(false);
  }
  d->RemoveWatcher(&listener);
  state.counters["lines"] = d->LineCount();
}
BENCHMARK(BM_DocumentKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Look-ups both ways at random places.
void BM_LookUps(benchmark::State& state) {
  static TSynLines* lines = LoadedLines();
  static TLineStarts* index = new TLineStarts(*lines);
  std::mt19937 rng(7);
  for (auto _ : state) {
    const int line = static_cast<int>(rng() % kLines);
    benchmark::DoNotOptimize(index->LineAt(index->StartOf(line) + 3));
  }
}
BENCHMARK(BM_LookUps)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
