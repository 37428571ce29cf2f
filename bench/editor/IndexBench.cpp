// The index of line starts on a 100 MB, two-million-line text, each figure paired with the same
// work done without it in the same run: building it against loading the lines, a keystroke
// of the text store with the index built and kept current against one whose index was never
// asked for (and so is not kept), and its look-ups both ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "editor/SynDocument.h"
#include "editor/SynText.h"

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

// A store of its own holding the text, for a benchmark that edits it and keeps it; its index
// is built when indexed, and otherwise left to be built on first use, which never comes.
TSynText* LoadedText(bool indexed) {
  auto* text = new TSynText;
  text->Load(TBlock<char>(Block()), 0, BigText().size());
  if (indexed) benchmark::DoNotOptimize(text->Starts().Length());
  return text;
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
    TSynText text;
    char* block = Block();
    auto t0 = std::chrono::steady_clock::now();
    text.Load(TBlock<char>(block), 0, BigText().size());
    const double l = Since(t0);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(text.Starts().Length());
    const double b = Since(t1);
    load += l;
    build += b;
    indexBytes = text.Starts().MemoryUsed();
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

// A keystroke and its Backspace in a store whose index is not built (before) and in one whose
// index is kept current (after), at the given line: 0 is the worst case, every block after it
// owes the change.
void BM_KeystrokePaired(benchmark::State& state) {
  static TSynText* plain = LoadedText(false);
  static TSynText* indexed = LoadedText(true);
  const int line = static_cast<int>(state.range(0)) + 1;
  constexpr int kRounds = 1000;
  double before = 0, after = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      plain->Insert({1, line}, "q");
      plain->Delete({1, line}, {2, line});
    }
    before += Since(t0);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      indexed->Insert({1, line}, "q");
      indexed->Delete({1, line}, {2, line});
    }
    const double a = Since(t1);
    after += a;
    state.SetIterationTime(a);  // for a batch of kRounds; the counters are per keystroke
  }
  const double n = static_cast<double>(state.iterations()) * kRounds;
  state.counters["unindexed_us"] = 1e6 * before / n;
  state.counters["with_index_us"] = 1e6 * after / n;
}
BENCHMARK(BM_KeystrokePaired)->Arg(0)->Arg(kLines / 2)->Arg(kLines - 1)->UseManualTime();

// Keystrokes alternating between the start and the end: the step moves across every block.
void BM_KeystrokesFarApart(benchmark::State& state) {
  static TSynText* text = LoadedText(true);
  int i = 0;
  for (auto _ : state) {
    const int line = (i++ % 2) ? kLines : 1;
    text->Insert({1, line}, "q");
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
  static TSynText* text = LoadedText(true);
  const TLineStarts& index = text->Starts();
  std::mt19937 rng(7);
  for (auto _ : state) {
    const int line = static_cast<int>(rng() % kLines);
    benchmark::DoNotOptimize(index.LineAt(index.StartOf(line) + 3));
  }
}
BENCHMARK(BM_LookUps)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
