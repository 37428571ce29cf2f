// The longest pause a single keystroke causes over a long run of typing, line breaks, deleting,
// pasting and undoing on a 100 MB, two-million-line text whose lines were all rewritten twice
// (two Replace Alls), so that the storage of rewritten lines has much to reclaim while the run
// goes on. A frame at 60 Hz lasts 16 ms: no keystroke may take longer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "WordsText.h"
#include "editor/SynClipboard.h"
#include "editor/SynEditModel.h"

namespace {

using namespace tessary::editor;

constexpr int kLines = 2'000'000;

std::string BigText() {
  return tessary::bench::WordsText(kLines);
}

// Holds what was copied, as the system clipboard would.
class TMemoryClipboard : public TSynClipboard {
 public:
  void SetData(std::string privateBlock) override { block_ = std::move(privateBlock); }
  std::optional<std::string> PrivateBlock() override {
    if (block_.empty()) return std::nullopt;
    return block_;
  }
  std::optional<std::string> PlainText() override { return std::nullopt; }

 private:
  std::string block_;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_WorstKeystrokePause(benchmark::State& state) {
  const int keystrokes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TSynEditModel m;
    TMemoryClipboard clipboard;
    m.SetClipboard(&clipboard);
    m.SetText(BigText());
    // Every line rewritten (most into the storage of lines written whole), then rewritten
    // shorter twice: most of that storage is no line's any more when the run begins.
    m.FindAndReplace("abc", "abcd", srMatchCase | srReplaceAll);
    for (const char* removed : {" ", "o"}) {
      m.SetCaretXY({1, 1});
      m.FindAndReplace(removed, "", srMatchCase | srReplaceAll);
    }
    // A block of 400 lines to paste now and then.
    m.SetCaretXY({1, 1000});
    m.SetSelection({1, 1000}, {1, 1400});
    m.ExecuteCommand(ecCopy);
    state.ResumeTiming();

    std::mt19937 rng(7);
    std::vector<double> pauses;
    pauses.reserve(static_cast<std::size_t>(keystrokes));
    for (int k = 0; k < keystrokes; ++k) {
      // Now and then the user goes elsewhere (a click: not counted as a keystroke).
      if (k % 50 == 0) {
        state.PauseTiming();
        m.SetCaretXY({static_cast<int>(1 + rng() % 40), static_cast<int>(1 + rng() % kLines)});
        state.ResumeTiming();
      }
      const unsigned pick = rng() % 100;
      TSynEditorCommand command = ecChar;
      char ch = static_cast<char>('a' + rng() % 26);
      if (pick < 12) {
        command = ecLineBreak;
      } else if (pick < 30) {
        command = ecDeleteLastChar;
      } else if (pick < 34) {
        command = ecDeleteLine;
      } else if (pick == 34) {
        command = ecPaste;
      } else if (pick == 35) {
        command = ecUndo;
      }
      const auto t0 = std::chrono::steady_clock::now();
      m.ExecuteCommand(command, ch);
      pauses.push_back(Milliseconds(std::chrono::steady_clock::now() - t0));
    }

    state.PauseTiming();
    std::sort(pauses.begin(), pauses.end());
    state.counters["worst_ms"] = pauses.back();
    state.counters["p999_ms"] = pauses[pauses.size() * 999 / 1000];
    state.counters["median_ms"] = pauses[pauses.size() / 2];
    state.counters["over_16ms"] =
        static_cast<double>(pauses.end() - std::upper_bound(pauses.begin(), pauses.end(), 16.0));
    state.counters["memory_MB"] = static_cast<double>(m.Document().MemoryUsed()) / (1 << 20);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorstKeystrokePause)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
