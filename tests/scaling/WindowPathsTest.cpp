// The scaling guard of the window: each path a user can take (open by the command line, the
// dialog or a drop; Save; Save As; Replace All with its undo and redo; pasting a large
// clipboard; a column paste over many lines; Select All and Copy) is timed on a document of N
// lines and of 4N lines in the same run. A path that walks the document once takes about four
// times as long at 4N; one that walks it once per line takes sixteen. Above eight, it fails.
#include <malloc.h>
#include <time.h>
#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <climits>
#include <cstdio>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "WindowFixture.h"

namespace tessary::app::testing {
namespace {

#if defined(TESSARY_SANITIZED)
// The sanitizer's bookkeeping makes every step slower; smaller documents keep the run short.
constexpr int kScale = 8;
#else
constexpr int kScale = 1;
#endif
// N for the paths that handle a line in well under a microsecond, and for the clipboard's,
// which turn every byte into another character set and back.
constexpr int kLines = 300'000 / kScale;
constexpr int kClipboardLines = 120'000 / kScale;
constexpr double kLimit = 8.0;
constexpr int kRounds = 3;
constexpr int kAttempts = 5;

// n lines of about 50 bytes, each holding "abc" once, in the editor's CR LF form.
std::string Document(int n) {
  std::string text;
  text.reserve(std::size_t(n) * 52);
  for (int i = 0; i < n; ++i) {
    text += "[entry ";
    text += std::to_string(i);
    text += "] the harbour keeper abc lights the lantern\r\n";
  }
  return text;
}

// Processor time of this thread: the machine may be shared, and time spent waiting for a
// processor says nothing about the path.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class WindowPathsTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    // Memory that is freed stays with the process, and every block comes from the one heap:
    // otherwise glibc serves the small run from recycled pages and the large one from fresh
    // pages that fault in one by one, and the ratio measures the kernel, not the path. The
    // first round of each size warms the heap; the best round is compared.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
  }

  // One FXT file of n lines per size, written once.
  QString File(int n) {
    auto found = files_.find(n);
    if (found != files_.end()) return found->second;
    return files_[n] = WriteFxt(QStringLiteral("doc%1.fxt").arg(n), Document(n));
  }

  // A fresh shown window; with n > 0 it holds the document of n lines.
  TForm1& Fresh(int n) {
    TForm1& window = ShowWindow();
    if (n > 0) window.LoadFxtFile(File(n));
    return window;
  }

  // Best of a few rounds of run, each after an untimed prepare for a document of n lines.
  double Seconds(int n, const std::function<void(int)>& prepare, const std::function<void()>& run,
                 const std::function<void(int)>& check) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      prepare(n);
      const double start = ThreadSeconds();
      run();
      best = std::min(best, ThreadSeconds() - start);
      check(n);
      EXPECT_TRUE(boxes_.empty()) << boxes_.front().text.toStdString();
    }
    return best;
  }

  // A path that walks the document once per line is above the limit in every attempt; a path
  // that walks it once can land above it when the kernel is slow to hand out fresh pages or the
  // small document still sits in the cache, so a ratio above the limit is measured again
  // before it counts.
  void ExpectLinear(const std::function<void(int)>& prepare, const std::function<void()>& run,
                    const std::function<void(int)>& check, int lines = kLines) {
    std::string measured;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const double small = Seconds(lines, prepare, run, check);
      const double large = Seconds(4 * lines, prepare, run, check);
      const double ratio = large / std::max(small, 1e-6);
      char line[160];
      std::snprintf(line, sizeof line, "    %d lines: %.1f ms, %d lines: %.1f ms, ratio %.2f\n",
                    lines, small * 1e3, 4 * lines, large * 1e3, ratio);
      std::fputs(line, stdout);
      measured += line;
      if (ratio <= kLimit) return;
    }
    ADD_FAILURE() << "above a ratio of " << kLimit << " in every attempt:\n" << measured;
  }

  std::map<int, QString> files_;
};

TEST_F(WindowPathsTest, Open) {
  const auto loaded = [&](int n) {
    ASSERT_EQ(Model().Document().LineCount(), n);
    ASSERT_EQ(Model().Document().Line(n - 1),
              "[entry " + std::to_string(n - 1) + "] the harbour keeper abc lights the lantern");
  };
  {
    SCOPED_TRACE("by the command line");
    ExpectLinear([&](int n) { MakeWindow({File(n)}); }, [&] { window_->show(); }, loaded);
  }
  {
    SCOPED_TRACE("through the dialog");
    QString name;
    TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(name); });
    ExpectLinear(
        [&](int n) {
          Fresh(0);
          name = File(n);
        },
        [&] { window_->openbutton->click(); }, loaded);
  }
  {
    SCOPED_TRACE("by a drop");
    QString name;
    ExpectLinear(
        [&](int n) {
          Fresh(0);
          name = File(n);
        },
        [&] { DropOn(window_->text_->viewport(), {name}); }, loaded);
  }
}

TEST_F(WindowPathsTest, SaveAndSaveAs) {
  const QString target = dir_.filePath("saved.fxt");
  const auto written = [&](int) {
    ASSERT_GT(QFileInfo(target).size(), 0);
    ASSERT_FALSE(Model().Document().Modified());
  };
  {
    SCOPED_TRACE("save");
    ExpectLinear(
        [&](int n) {
          Fresh(n);
          QFile::remove(target);
          CurrentFileName = target;
          Model().SetModified(true);
        },
        [&] { window_->savebutton->click(); }, written);
  }
  {
    SCOPED_TRACE("save as");
    TSaveDialog::SetHook([&](const QString&) { return std::optional<QString>(target); });
    ExpectLinear(
        [&](int n) {
          Fresh(n);
          QFile::remove(target);
          Model().SetModified(true);
        },
        [&] { window_->FileSaveAsItem->trigger(); }, written);
  }
}

TEST_F(WindowPathsTest, ReplaceAllAndItsUndoAndRedo) {
  const auto replaceAll = [&] {
    window_->ReplaceDialog1->SetFindText("abc");
    window_->ReplaceDialog1->SetReplaceText("xyz!");
    window_->ReplaceDialog1->ReplaceAllButton()->click();
  };
  const auto replaced = [&](int n) {
    ASSERT_EQ(Model().Document().Line(n - 1),
              "[entry " + std::to_string(n - 1) + "] the harbour keeper xyz! lights the lantern");
  };
  const auto original = [&](int n) {
    ASSERT_EQ(Model().Document().Line(n - 1),
              "[entry " + std::to_string(n - 1) + "] the harbour keeper abc lights the lantern");
  };
  {
    SCOPED_TRACE("replace all");
    ExpectLinear([&](int n) { Fresh(n); }, replaceAll, replaced);
  }
  {
    SCOPED_TRACE("undo of replace all");
    ExpectLinear(
        [&](int n) {
          Fresh(n);
          replaceAll();
        },
        [&] { window_->undobutton->click(); }, original);
  }
  {
    SCOPED_TRACE("redo of replace all");
    ExpectLinear(
        [&](int n) {
          Fresh(n);
          replaceAll();
          window_->undobutton->click();
        },
        [&] { window_->redobutton->click(); }, replaced);
  }
}

TEST_F(WindowPathsTest, PastingALargeClipboard) {
  // Another program's text as a string, and as UTF-8 bytes offered by name (as on Wayland).
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "string");
    ExpectLinear(
        [&](int n) {
          Fresh(0);
          if (utf8) {
            auto* data = new QMimeData;
            data->setData(QStringLiteral("text/plain;charset=utf-8"),
                          QByteArray::fromStdString(Document(n)));
            QApplication::clipboard()->setMimeData(data);
          } else {
            QApplication::clipboard()->setText(QString::fromLatin1(Document(n)));
          }
        },
        [&] { window_->paste->click(); },
        [&](int n) { ASSERT_EQ(Model().Document().LineCount(), n + 1); }, kClipboardLines);
  }
}

TEST_F(WindowPathsTest, ColumnPasteOverManyLines) {
  ExpectLinear(
      [&](int n) {
        Fresh(n);
        // A block two columns wide and as tall as the document, pasted at the left edge.
        Model().SetSelectionMode(editor::smColumn);
        Model().SetSelection({2, 1}, {4, n});
        window_->copy->click();
        Model().SetSelectionMode(editor::smNormal);
        Model().SetCaretXY({1, 1});
      },
      [&] { window_->paste->click(); },
      [&](int n) {
        ASSERT_EQ(Model().Document().LineCount(), n);
        ASSERT_EQ(Model().Document().Line(n - 1).substr(0, 4), "en[e");
      });
}

TEST_F(WindowPathsTest, SelectAllAndCopy) {
  ExpectLinear(
      [&](int n) {
        // The last round's copy is let go first, so that every round starts from the same heap
        // and reuses its pages: held over, it left holes that the next round's blocks did not
        // fit, and fresh pages faulting in made the timing the kernel's.
        QApplication::clipboard()->clear();
        Fresh(n);
      },
      [&] {
        window_->selectall1->trigger();
        window_->copy->click();
      },
      [&](int n) {
        // Lines end in LF on this platform's clipboard, and the last has no break.
        const QString copied = QApplication::clipboard()->text();
        ASSERT_EQ(copied.size(), qsizetype(Document(n).size()) - 2 - (n - 1));
        ASSERT_TRUE(copied.endsWith("lights the lantern"));
      },
      kClipboardLines);
}

}  // namespace
}  // namespace tessary::app::testing
