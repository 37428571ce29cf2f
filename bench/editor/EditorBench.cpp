// The editor model on a 100 MB, two-million-line text: loading (time and memory against reading
// the bytes into one buffer with a table of line starts), Replace All against sed, and the
// cost of a keystroke, a caret move and an undo at the end of such a text.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WordsText.h"
#include "editor/SynEditModel.h"
#include "fxt/io/Streams.h"

namespace {

using namespace tessary;
using namespace tessary::editor;

constexpr int kLines = 2'000'000;

// The text every benchmark here works on, made once.
const std::string& BigText() {
  static const std::string text = tessary::bench::WordsText(kLines);
  return text;
}

// The text in a temporary file, written once.
const std::string& BigFile() {
  static const std::string name = [] {
    char path[] = "/tmp/tessary-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    const std::string& t = BigText();
    std::size_t done = 0;
    while (done < t.size()) {
      ssize_t n = write(fd, t.data() + done, t.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    return std::string(path);
  }();
  return name;
}

// Bytes handed out by malloc and not yet freed, mapped blocks included. Resident memory would
// mislead here: blocks freed by an earlier iteration stay resident and get reused.
std::size_t AllocatedBytes() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void LoadFile(TSynEditModel& m, const std::string& name) {
  TFileStream file(name, TFileStream::Mode::fmOpenRead);
  TMemoryStream text;
  text.Reserve(file.Size());
  text.CopyFrom(file, 0);
  text.SetPosition(0);
  m.LoadFromMemoryStream(text);
}

// The floor: the bytes into one buffer and a table of where each line starts.
void BM_ReadBufferAndIndexLines(benchmark::State& state) {
  const std::string& name = BigFile();
  for (auto _ : state) {
    std::size_t before = AllocatedBytes();
    FILE* f = std::fopen(name.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (std::fread(buffer, 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size))
      std::abort();
    std::fclose(f);
    std::vector<std::uint64_t> starts;
    starts.reserve(static_cast<std::size_t>(size) / 48);
    const char* p = buffer;
    const char* end = buffer + size;
    while (p < end) {
      starts.push_back(static_cast<std::uint64_t>(p - buffer));
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = nl ? static_cast<const char*>(nl) + 1 : end;
    }
    state.counters["memory_ratio"] =
        static_cast<double>(AllocatedBytes() - before) / static_cast<double>(size);
    benchmark::DoNotOptimize(starts.data());
    std::free(buffer);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BigText().size()));
}
BENCHMARK(BM_ReadBufferAndIndexLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a text: the file read into a memory stream whose block the line list takes over.
void BM_LoadLines(benchmark::State& state) {
  const std::string& name = BigFile();
  for (auto _ : state) {
    TSynEditModel m;
    std::size_t before = AllocatedBytes();
    LoadFile(m, name);
    state.PauseTiming();
    if (m.Document().LineCount() != kLines) state.SkipWithError("wrong line count");
    state.counters["memory_ratio"] =
        static_cast<double>(AllocatedBytes() - before) / static_cast<double>(BigText().size());
    state.counters["held_ratio"] =
        static_cast<double>(m.Document().MemoryUsed()) / static_cast<double>(BigText().size());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BigText().size()));
}
BENCHMARK(BM_LoadLines)->Unit(benchmark::kMillisecond)->Iterations(5);

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Replace All of every "abc" and sed doing the same to the same text, timed side by side.
void BM_ReplaceAllAgainstSed(benchmark::State& state) {
  const std::string& name = BigFile();
  const std::string out = name + ".sed";
  const std::string command = "sed 's/abc/xyz/g' " + name + " > " + out;
  double model = 0, sed = 0;
  int replaced = 0;
  for (auto _ : state) {
    TSynEditModel m;
    LoadFile(m, name);
    auto t0 = std::chrono::steady_clock::now();
    replaced = m.FindAndReplace("abc", "xyz", srMatchCase | srReplaceAll);
    double dt = Seconds(t0);
    model += dt;
    auto t1 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sed failed");
    sed += Seconds(t1);
    state.SetIterationTime(dt);
  }
  std::remove(out.c_str());
  state.counters["replaced"] = replaced;
  state.counters["replace_all_s"] = model / static_cast<double>(state.iterations());
  state.counters["sed_s"] = sed / static_cast<double>(state.iterations());
  state.counters["ratio_to_sed"] = model / sed;
}
BENCHMARK(BM_ReplaceAllAgainstSed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One keystroke, caret move and undo at the end of the loaded text: none may walk the document.
void BM_EditAtTheEnd(benchmark::State& state) {
  static TSynEditModel* m = [] {
    auto* model = new TSynEditModel;
    LoadFile(*model, BigFile());
    return model;
  }();
  m->ExecuteCommand(ecEditorBottom);
  for (auto _ : state) {
    m->ExecuteCommand(ecChar, 'q');
    m->ExecuteCommand(ecLineBreak);
    m->ExecuteCommand(ecUp);
    m->ExecuteCommand(ecDown);
    m->Undo();
    m->Undo();
  }
  state.counters["lines"] = m->Document().LineCount();
}
BENCHMARK(BM_EditAtTheEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BigFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(BigFile().c_str());
  return 0;
}
