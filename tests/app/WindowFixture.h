// A main window for tests: modal boxes captured instead of shown, a chosen command line, FXT
// files written on demand into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/FindDialogs.h"
#include "app/ModalDialogs.h"
#include "app/SynMemo.h"
#include "app/Unit1.h"
#include "fxt/io/FXTConv.h"
#include "fxt/io/Streams.h"

namespace tessary::app::testing {

// An object whose handler of a QEvent::User event runs fail, standing for any handler the
// program runs.
class TFailing : public QObject {
 public:
  explicit TFailing(std::function<void()> fail) : fail_(std::move(fail)) {}
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) fail_();
    return QObject::event(event);
  }

 private:
  std::function<void()> fail_;
};

// Files as a drag carries them.
inline QMimeData* FileMime(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  mime->setUrls(urls);
  return mime;
}

// Drags files over a point of a widget and drops them there, as the window system would.
inline void DropOn(QWidget* widget, const QStringList& paths) {
  std::unique_ptr<QMimeData> mime(FileMime(paths));
  QWidget* window = widget->window();
  const QPoint pos = widget->mapTo(window, widget->rect().center());
  const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
  QDragEnterEvent enter(pos, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->windowHandle(), &enter);
  QDragMoveEvent move(pos, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->windowHandle(), &move);
  QDropEvent drop(QPointF(pos), offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->windowHandle(), &drop);
}

// What a modal box showed.
struct TShownBox {
  QString objectName;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool isMessageBox = false;
  bool defaultIsEscape = false;
  // Whether the text reaches the user exactly as written, markup-like characters included.
  bool plainText = false;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousHook_ = SetModalHook([this](QDialog& dialog) {
      TShownBox box;
      box.objectName = dialog.objectName();
      box.title = dialog.windowTitle();
      if (auto* message = qobject_cast<QMessageBox*>(&dialog)) {
        box.isMessageBox = true;
        box.text = message->text();
        box.plainText = message->textFormat() == Qt::PlainText ||
                        (message->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box.text));
        box.icon = message->icon();
        for (QAbstractButton* button : message->buttons()) box.buttons << button->text();
        box.defaultIsEscape = message->defaultButton() != nullptr &&
                              message->defaultButton() == message->escapeButton();
      }
      boxes_.push_back(box);
      return int(QDialog::Accepted);
    });
    // A file dialog that slipped through would block the test run: unless a test answers them
    // itself, every open and save dialog is cancelled and what it offered is recorded.
    previousOpenHook_ = TOpenDialog::SetHook([this](const QString& offered) {
      fileDialogsOffered_ << offered;
      return std::optional<QString>();
    });
    previousSaveHook_ = TSaveDialog::SetHook([this](const QString& offered) {
      fileDialogsOffered_ << offered;
      return std::optional<QString>();
    });
    OverrideCommandLine(QStringList{QStringLiteral("tessary")});
    CurrentFileName.clear();
    QApplication::clipboard()->clear();
  }

  void TearDown() override {
    window_.reset();
    Form1 = nullptr;
    SetModalHook(previousHook_);
    TOpenDialog::SetHook(std::move(previousOpenHook_));
    TSaveDialog::SetHook(std::move(previousSaveHook_));
    OverrideCommandLine(std::nullopt);
  }

  // Creates the window as the program does, with the given arguments after the program's name.
  TForm1& MakeWindow(const QStringList& arguments = {}) {
    OverrideCommandLine(QStringList{QStringLiteral("tessary")} + arguments);
    window_ = std::make_unique<TForm1>();
    Form1 = window_.get();
    return *window_;
  }

  // Shows the window and makes it the active one, so shortcuts and key events reach it.
  TForm1& ShowWindow(const QStringList& arguments = {}) {
    TForm1& window = MakeWindow(arguments);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return window;
  }

  editor::TSynEditModel& Model() { return window_->text_->Model(); }

  // The document's lines, joined by "|" for compact comparisons.
  std::string Lines() {
    std::string joined;
    for (int i = 0; i < Model().Document().LineCount(); ++i) {
      if (i) joined += '|';
      joined += Model().Document().Line(i);
    }
    return joined;
  }

  // Writes text (lines separated by CR LF) as an FXT file and returns its name.
  QString WriteFxt(const QString& name, const std::string& text) {
    TMemoryStream source;
    source.WriteBuffer(text.data(), std::int64_t(text.size()));
    source.SetPosition(0);
    std::unique_ptr<TMemoryStream> encoded = ConvertToFxt(source);
    return WriteRaw(name, std::string(encoded->Memory(), std::size_t(encoded->Size())));
  }

  QString WriteRaw(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
  }

  // Sends a key to whatever has the focus in the window, through the shortcut machinery.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window_->windowHandle(), Qt::Key(key), modifiers);
  }
  void Type(const char* text) {
    for (; *text; ++text) QTest::keyClick(window_->windowHandle(), *text);
  }

  QTemporaryDir dir_;
  std::unique_ptr<TForm1> window_;
  std::vector<TShownBox> boxes_;
  TModalHook previousHook_;
  TFileDialogHook previousOpenHook_;
  TFileDialogHook previousSaveHook_;
  QStringList fileDialogsOffered_;  // names the cancelled file dialogs offered
};

}  // namespace tessary::app::testing
