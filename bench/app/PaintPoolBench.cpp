// What the threads of Qt's global pool buy the window's paint: the first paint of a maximised
// window and a full repaint of it, plain and with everything selected, for 1, 2, 4 and 8 pool
// threads. Qt's raster painter hands large span fills and image conversions to that pool; the
// program makes its threads at start-up and keeps them, so their number is a cost paid in
// address space on every run and worth only what these figures show.
//
// Run: build/bench/app/bench_paint_pool [--benchmark_filter=...]
// The screen is 1920x1080 unless TESSARY_BENCH_SCREEN says otherwise ("3840x2160@2" for a
// high-density one); the platform is offscreen unless QT_QPA_PLATFORM names another.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>
#include <memory>
#include <random>
#include <string>

#include "app/Application.h"
#include "app/SynMemo.h"
#include "app/Unit1.h"

namespace {

using tessary::app::TForm1;

// A page of ordinary text, wider and longer than any screen, so every row of the view is drawn.
std::string PageText() {
  const char* words[] = {"harbour", "keeper", "lantern", "ferry", "coins", "brass", "rocks",
                         "dawn",    "quest",  "tavern",  "map",   "north", "key",   "tide"};
  std::mt19937 random(11);
  std::string text;
  for (int line = 0; line < 400; ++line) {
    const std::size_t start = text.size();
    text += "[entry ";
    text += std::to_string(line);
    text += "] ";
    while (text.size() - start < 300) {
      text += words[random() % std::size(words)];
      text += ' ';
    }
    text += "\r\n";
  }
  return text;
}

// The pool as the program sets it up: a fixed number of threads, made before the first paint
// and kept, so that no measured paint pays for making one.
void UsePoolThreads(int count) {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->waitForDone();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(256 * 1024);
  pool->setMaxThreadCount(count);
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool->start([started, go] {
      started->release();
      go->acquire();
    });
  }
  started->acquire(count);
  go->release(count);
  pool->waitForDone();
}

std::unique_ptr<TForm1> MaximisedWindow(bool selectAll) {
  auto window = std::make_unique<TForm1>();
  window->text_->Model().SetText(PageText());
  if (selectAll) window->text_->ExecuteCommand(tessary::editor::ecSelectAll);
  window->showMaximized();
  return window;
}

// From show to the first frame in the backing store, as the program's start-up paints it.
void BM_FirstPaint(benchmark::State& state) {
  UsePoolThreads(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<TForm1>();
    window->text_->Model().SetText(PageText());
    state.ResumeTiming();
    window->showMaximized();
    QApplication::processEvents();
    state.PauseTiming();
    window.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// The whole maximised window drawn again, toolbar, menu and editor, as an expose does.
void FullRepaint(benchmark::State& state, bool selectAll) {
  UsePoolThreads(int(state.range(0)));
  std::unique_ptr<TForm1> window = MaximisedWindow(selectAll);
  QApplication::processEvents();
  window->repaint();
  for (auto _ : state) window->repaint();
  state.counters["width"] = window->width() * window->devicePixelRatio();
  state.counters["height"] = window->height() * window->devicePixelRatio();
}

void BM_FullRepaint(benchmark::State& state) {
  FullRepaint(state, false);
}
void BM_FullRepaintAllSelected(benchmark::State& state) {
  FullRepaint(state, true);
}

BENCHMARK(BM_FirstPaint)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaintAllSelected)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The offscreen platform's screen is 800x800 unless a configuration file names another.
QString ScreenConfiguration(const QTemporaryDir& dir) {
  QByteArray screen = qgetenv("TESSARY_BENCH_SCREEN");
  if (screen.isEmpty()) screen = "1920x1080@1";
  const int x = int(screen.indexOf('x'));
  const int at = int(screen.indexOf('@'));
  const QByteArray width = screen.left(x);
  const QByteArray height = screen.mid(x + 1, at < 0 ? -1 : at - x - 1);
  const QByteArray dpr = at < 0 ? QByteArray("1") : screen.mid(at + 1);
  const QString path = dir.filePath(QStringLiteral("screen.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  file.write("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " + width +
             ", \"height\": " + height + ", \"logicalDpi\": 96, \"dpr\": " + dpr + "}]}\n");
  return path;
}

// The offscreen platform says at every show that it cannot pass size hints on; nothing to learn.
QtMessageHandler previousHandler = nullptr;
void QuietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("propagateSizeHints"))) return;
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + ScreenConfiguration(dir).toLocal8Bit());
  }
  previousHandler = qInstallMessageHandler(QuietOffscreenHints);
  tessary::app::TApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
