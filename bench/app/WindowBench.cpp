// Opening a 100 MB FXT file of two million entries up to the first painted frame, its peak and
// settled memory, a keystroke at the end and scrolling to any line; every other path a user can
// take on that document (a drop, Save, Replace All with its undo and redo, Select All + Copy,
// pasting it all back, from this program and as another program's text, a column paste over
// every line); the same for a file that is one single 100 MB line; and a stock QPlainTextEdit
// loading the same kind of text.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/app/bench_app
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/Application.h"
#include "app/ClipboardMimeData.h"
#include "app/FindDialogs.h"
#include "app/SynMemo.h"
#include "app/Unit1.h"
#include "fxt/io/FXTConv.h"
#include "fxt/io/Streams.h"

namespace {

using tessary::TFileStream;
using tessary::TMemoryStream;
using tessary::app::TForm1;

constexpr std::size_t kTargetBytes = 100u * 1000u * 1000u;
constexpr int kEntries = 2'000'000;

// ---- Memory of this process, from /proc ----------------------------------------------------

long ProcKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return 0;
}

// Restarts the peak (VmHWM) at the current resident size.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// ---- Test files ------------------------------------------------------------------------------

std::string EntriesText() {
  std::string text;
  text.reserve(kTargetBytes + 64);
  std::mt19937 random(7);
  const char* words[] = {"harbour", "keeper", "lantern", "ferry", "coins", "brass", "rocks",
                         "dawn",    "quest",  "tavern",  "map",   "north", "key",   "tide"};
  for (int i = 0; i < kEntries; ++i) {
    const std::size_t lineEnd = text.size() + kTargetBytes / kEntries - 2;
    text += "[e";
    text += std::to_string(i);
    text += "] ";
    while (text.size() + 8 < lineEnd) {
      text += words[random() % std::size(words)];
      text += ' ';
    }
    text.resize(lineEnd, '.');
    text += "\r\n";
  }
  return text;
}

std::string OneLineText() {
  std::string text = "[";
  text.reserve(kTargetBytes);
  while (text.size() < kTargetBytes) text += "the tide comes in over the rocks ";
  text.resize(kTargetBytes);
  return text;
}

// Writes text as an FXT file once per run; returns its name.
std::string FxtFile(const char* name, std::string (*makeText)()) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  if (!std::filesystem::exists(path)) {
    std::string text = makeText();
    TMemoryStream source;
    source.WriteBuffer(text.data(), std::int64_t(text.size()));
    text = std::string();
    source.SetPosition(0);
    std::unique_ptr<TMemoryStream> encoded = tessary::ConvertToFxt(source);
    std::ofstream out(path, std::ios::binary);
    out.write(encoded->Memory(), std::streamsize(encoded->Size()));
  }
  return path.string();
}

const std::string& EntriesFile() {
  static const std::string name = FxtFile("tessary-bench-entries.fxt", &EntriesText);
  return name;
}
const std::string& OneLineFile() {
  static const std::string name = FxtFile("tessary-bench-one-line.fxt", &OneLineText);
  return name;
}

double FileBytes(const std::string& name) {
  return double(std::filesystem::file_size(name));
}

// Paints the editor now, as the first frame after a load would be.
void PaintNow(TForm1& window) {
  window.text_->viewport()->repaint();
}

std::unique_ptr<TForm1> ShownWindow() {
  auto window = std::make_unique<TForm1>();
  window->show();
  QApplication::processEvents();
  return window;
}

// ---- Opening ---------------------------------------------------------------------------------

void Open(benchmark::State& state, const std::string& file) {
  const double bytes = FileBytes(file);
  double peak = 0, settled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TForm1> window = ShownWindow();
    const long before = ProcKb("VmRSS");
    ResetPeak();
    state.ResumeTiming();

    window->LoadFxtFile(QString::fromStdString(file));
    PaintNow(*window);

    state.PauseTiming();
    peak = double(ProcKb("VmHWM") - before) * 1024.0 / bytes;
    settled = double(ProcKb("VmRSS") - before) * 1024.0 / bytes;
    window.reset();
    state.ResumeTiming();
  }
  state.counters["peak_x_file"] = peak;
  state.counters["loaded_x_file"] = settled;
  state.counters["file_MB"] = bytes / 1e6;
}

void BM_OpenEntries(benchmark::State& state) {
  Open(state, EntriesFile());
}
void BM_OpenOneLine(benchmark::State& state) {
  Open(state, OneLineFile());
}

// ---- Typing and scrolling in a loaded document -----------------------------------------------

struct LoadedWindow {
  explicit LoadedWindow(const std::string& file) : window(ShownWindow()) {
    window->LoadFxtFile(QString::fromStdString(file));
    window->text_->setFocus();
    PaintNow(*window);
  }
  std::unique_ptr<TForm1> window;
};

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

// One keystroke at the end of the document, through the key event path, painted.
void Keystroke(benchmark::State& state, const std::string& file) {
  LoadedWindow loaded(file);
  tessary::app::TSynMemo* memo = loaded.window->text_;
  SendKey(memo, Qt::Key_End, Qt::ControlModifier, QString());
  int i = 0;
  for (auto _ : state) {
    // Type a character, then take it back every other step so the line does not grow.
    if (i++ % 2 == 0) {
      SendKey(memo, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    } else {
      SendKey(memo, Qt::Key_Backspace, Qt::NoModifier, QString());
    }
    PaintNow(*loaded.window);
  }
}

void BM_KeystrokeAtEndEntries(benchmark::State& state) {
  Keystroke(state, EntriesFile());
}
void BM_KeystrokeAtEndOneLine(benchmark::State& state) {
  Keystroke(state, OneLineFile());
}

// Jumps the vertical (or, for one line, horizontal) scroll bar to a random place and paints.
void Scroll(benchmark::State& state, const std::string& file, bool sideways) {
  LoadedWindow loaded(file);
  QScrollBar* bar = sideways ? loaded.window->text_->horizontalScrollBar()
                             : loaded.window->text_->verticalScrollBar();
  std::mt19937 random(11);
  for (auto _ : state) {
    bar->setValue(bar->minimum() + int(random() % unsigned(bar->maximum() - bar->minimum() + 1)));
    PaintNow(*loaded.window);
  }
  state.counters["range"] = bar->maximum();
}

void BM_ScrollToAnyLineEntries(benchmark::State& state) {
  Scroll(state, EntriesFile(), false);
}
void BM_ScrollSidewaysOneLine(benchmark::State& state) {
  Scroll(state, OneLineFile(), true);
}

// ---- Every other path a user can take, on the 2-million-entry document ------------------------

// Each iteration starts from a freshly loaded window (untimed), so the path runs on the same
// 100 MB document every time.
void WindowPath(benchmark::State& state, const std::function<void(TForm1&)>& prepare,
                const std::function<void(TForm1&)>& run) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadedWindow loaded(EntriesFile());
    prepare(*loaded.window);
    state.ResumeTiming();
    run(*loaded.window);
    state.PauseTiming();
    loaded.window.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = FileBytes(EntriesFile()) / 1e6;
}

const std::string& SavedFile() {
  static const std::string name =
      (std::filesystem::temp_directory_path() / "tessary-bench-saved.fxt").string();
  return name;
}

void ReplaceAll(TForm1& window) {
  window.ReplaceDialog1->SetFindText(QStringLiteral("ke"));
  window.ReplaceDialog1->SetReplaceText(QStringLiteral("KE"));
  window.ReplaceDialog1->ReplaceAllButton()->click();
}

void Nothing(TForm1&) {}

void BM_OpenByDrop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TForm1> window = ShownWindow();
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(EntriesFile()))});
    const QPoint pos(100, 100);
    QDragEnterEvent enter(pos, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    state.ResumeTiming();
    QApplication::sendEvent(window->windowHandle(), &drop);
    PaintNow(*window);
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}

void BM_Save(benchmark::State& state) {
  WindowPath(
      state,
      [](TForm1& window) {
        tessary::app::CurrentFileName = QString::fromStdString(SavedFile());
        window.text_->Model().SetModified(true);
      },
      [](TForm1& window) { window.savebutton->click(); });
}

void BM_ReplaceAll(benchmark::State& state) {
  WindowPath(state, Nothing, ReplaceAll);
}

void BM_UndoReplaceAll(benchmark::State& state) {
  WindowPath(state, ReplaceAll, [](TForm1& window) { window.undobutton->click(); });
}

void BM_RedoReplaceAll(benchmark::State& state) {
  WindowPath(
      state,
      [](TForm1& window) {
        ReplaceAll(window);
        window.undobutton->click();
      },
      [](TForm1& window) { window.redobutton->click(); });
}

void SelectAllAndCopy(TForm1& window) {
  window.selectall1->trigger();
  window.copy->click();
}

void BM_SelectAllAndCopy(benchmark::State& state) {
  WindowPath(state, Nothing, SelectAllAndCopy);
}

// The parts of Select All + Copy: the selection alone, and the one block the model gathers from
// the document, which the clipboard keeps as its snapshot; that is all Copy does.
void BM_SelectAll(benchmark::State& state) {
  WindowPath(state, Nothing, [](TForm1& window) { window.selectall1->trigger(); });
}

void BM_GatherCopiedText(benchmark::State& state) {
  WindowPath(
      state, [](TForm1& window) { window.selectall1->trigger(); },
      [](TForm1& window) {
        const tessary::editor::TSynEditModel& model = window.text_->Model();
        std::string block = model.ClipboardPrivateBlock();
        benchmark::DoNotOptimize(block.data());
      });
}

// What another program's paste costs this one after Select All + Copy: the text made from the
// snapshot, as UTF-8 bytes (what X11 asks for) and as a string (what Windows asks for).
void DeliverCopiedText(benchmark::State& state, bool asString) {
  double bytes = 0;
  WindowPath(state, SelectAllAndCopy, [&](TForm1&) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (asString) {
      const QString text = data->text();
      bytes = double(text.size());
    } else {
      const QByteArray text = data->data(QStringLiteral("text/plain"));
      bytes = double(text.size());
    }
  });
  state.counters["text_MB"] = bytes / 1e6;
}

void BM_DeliverCopiedTextAsUtf8(benchmark::State& state) {
  DeliverCopiedText(state, false);
}
void BM_DeliverCopiedTextAsString(benchmark::State& state) {
  DeliverCopiedText(state, true);
}

// What this program converts when another one reads the copy on X11: the same UTF-8, a piece of
// 1 MiB at a time into one buffer, as each piece is asked for (X11Selections.cpp).
void BM_DeliverCopiedTextInPieces(benchmark::State& state) {
  double bytes = 0;
  WindowPath(state, SelectAllAndCopy, [&](TForm1&) {
    const auto* offer =
        dynamic_cast<const tessary::app::TTextOffer*>(QApplication::clipboard()->mimeData());
    const tessary::app::TOfferedText offered = *offer->OfferedText();
    const std::string_view text = offered.Text();
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string piece(3 * kPiece + 16, '\0');
    bytes = 0;
    for (std::size_t from = 0; from < text.size(); from += kPiece) {
      const std::size_t to = std::min(text.size(), from + kPiece);
      bytes += double(tessary::app::Utf8Piece(text, from, to, piece.data(), *offered.page));
      benchmark::DoNotOptimize(piece.data());
    }
  });
  state.counters["text_MB"] = bytes / 1e6;
}

// A path as WindowPath runs it, with the rise of resident memory at its peak over what the
// prepared window held, in megabytes.
void WindowPathPeak(benchmark::State& state, const std::function<void(TForm1&)>& prepare,
                    const std::function<void(TForm1&)>& run) {
  double rise = 0;
  WindowPath(
      state,
      [&](TForm1& window) {
        prepare(window);
        ResetPeak();
      },
      [&](TForm1& window) {
        const long before = ProcKb("VmRSS");
        run(window);
        rise = double(ProcKb("VmHWM") - before) / 1024.0;
      });
  state.counters["peak_rise_MiB"] = rise;
}

void BM_PasteWholeDocument(benchmark::State& state) {
  WindowPathPeak(
      state,
      [](TForm1& window) {
        window.selectall1->trigger();
        window.copy->click();
        window.FileNewItem->trigger();
      },
      [](TForm1& window) { window.paste->click(); });
}

// Another program's copy of the whole document pasted into a new one: as UTF-8 bytes, which X11
// and Wayland programs hand over (on X11 read in pieces by the program's own reader, here all at
// once through the clipboard), and as a string, as Windows hands text over. The clipboard's
// text is in place before the peak is reset: the rise is the paste's own.
void PasteFromAnotherProgram(benchmark::State& state, bool asString) {
  WindowPathPeak(
      state,
      [&](TForm1& window) {
        window.selectall1->trigger();
        window.copy->click();
        const QByteArray utf8 = QApplication::clipboard()->mimeData()->data("text/plain");
        auto* data = new QMimeData;
        if (asString) {
          data->setText(QString::fromUtf8(utf8));
        } else {
          data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
        }
        QApplication::clipboard()->setMimeData(data);
        window.FileNewItem->trigger();
      },
      [](TForm1& window) { window.paste->click(); });
}

void BM_PasteUtf8FromAnotherProgram(benchmark::State& state) {
  PasteFromAnotherProgram(state, false);
}
void BM_PasteStringFromAnotherProgram(benchmark::State& state) {
  PasteFromAnotherProgram(state, true);
}

// Two columns copied from every line and pasted back at the start of the first.
void CopyTwoColumns(TForm1& window) {
  tessary::editor::TSynEditModel& model = window.text_->Model();
  model.SetSelectionMode(tessary::editor::smColumn);
  model.SetSelection({2, 1}, {4, model.Document().LineCount()});
  window.copy->click();
  model.SetSelectionMode(tessary::editor::smNormal);
  model.SetCaretXY({1, 1});
}

void BM_ColumnPasteOverAllLines(benchmark::State& state) {
  WindowPathPeak(state, CopyTwoColumns, [](TForm1& window) { window.paste->click(); });
}

// The same where every line was already rewritten (by a Replace All), so that the lines live
// in the chunks rather than in the loaded block.
void BM_ColumnPasteOverRewrittenLines(benchmark::State& state) {
  WindowPathPeak(
      state,
      [](TForm1& window) {
        ReplaceAll(window);
        CopyTwoColumns(window);
      },
      [](TForm1& window) { window.paste->click(); });
}

void BM_UndoColumnPaste(benchmark::State& state) {
  WindowPathPeak(
      state,
      [](TForm1& window) {
        CopyTwoColumns(window);
        window.paste->click();
      },
      [](TForm1& window) { window.undobutton->click(); });
}

void BM_RedoColumnPaste(benchmark::State& state) {
  WindowPathPeak(
      state,
      [](TForm1& window) {
        CopyTwoColumns(window);
        window.paste->click();
        window.undobutton->click();
      },
      [](TForm1& window) { window.redobutton->click(); });
}

// ---- The stock widget, for comparison -------------------------------------------------------

// QPlainTextEdit takes around ten seconds for the full 100 MB, so it gets the first range(0)
// megabytes of the same entries.
void BM_QPlainTextEditSetPlainText(benchmark::State& state) {
  const std::size_t bytes = std::size_t(state.range(0)) * 1000u * 1000u;
  QString text;
  {
    std::string entries = EntriesText();
    entries.resize(bytes);
    text = QString::fromLatin1(entries.data(), qsizetype(entries.size()));
  }
  double peak = 0, settled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->resize(372, 228);
    editor->show();
    QApplication::processEvents();
    const long before = ProcKb("VmRSS");
    ResetPeak();
    state.ResumeTiming();

    editor->setPlainText(text);
    editor->viewport()->repaint();

    state.PauseTiming();
    // Against the size of the text as bytes, as for the FXT files.
    peak = double(ProcKb("VmHWM") - before) * 1024.0 / double(bytes);
    settled = double(ProcKb("VmRSS") - before) * 1024.0 / double(bytes);
    editor.reset();
    state.ResumeTiming();
  }
  state.counters["peak_x_text"] = peak;
  state.counters["loaded_x_text"] = settled;
  state.counters["text_MB"] = double(bytes) / 1e6;
}

BENCHMARK(BM_OpenEntries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeystrokeAtEndEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollToAnyLineEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOneLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeystrokeAtEndOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollSidewaysOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenByDrop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UndoReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RedoReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SelectAllAndCopy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GatherCopiedText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeliverCopiedTextAsUtf8)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeliverCopiedTextAsString)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeliverCopiedTextInPieces)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PasteWholeDocument)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PasteUtf8FromAnotherProgram)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PasteStringFromAnotherProgram)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ColumnPasteOverAllLines)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ColumnPasteOverRewrittenLines)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UndoColumnPaste)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RedoColumnPaste)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QPlainTextEditSetPlainText)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tessary::app::TApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(std::filesystem::temp_directory_path() / "tessary-bench-entries.fxt");
  std::filesystem::remove(std::filesystem::temp_directory_path() / "tessary-bench-one-line.fxt");
  std::filesystem::remove(SavedFile());
  return 0;
}
