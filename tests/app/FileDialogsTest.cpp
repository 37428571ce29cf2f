// Tests of the open and save dialogs: their settings, the name each remembers and offers, and
// both ways of answering them, the test hook and the platform dialog driven as a user would.
#include "app/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tessary::app;

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// Installs a hook for one test and takes it away again, whatever the test's outcome.
class HookScope {
 public:
  HookScope(TFileDialogHook open, TFileDialogHook save)
      : open_(TOpenDialog::SetHook(std::move(open))),
        save_(TSaveDialog::SetHook(std::move(save))) {}
  ~HookScope() {
    TOpenDialog::SetHook(std::move(open_));
    TSaveDialog::SetHook(std::move(save_));
  }

 private:
  TFileDialogHook open_;
  TFileDialogHook save_;
};

class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    open_ = new TOpenDialog(window_.get());
    save_ = new TSaveDialog(window_.get());
  }

  std::unique_ptr<QWidget> window_;
  TOpenDialog* open_ = nullptr;
  TSaveDialog* save_ = nullptr;
};

TEST_F(FileDialogsTest, HookAnswersInPlaceOfTheUserAndSeesTheRememberedName) {
  std::vector<QString> offeredToOpen, offeredToSave;
  std::vector<std::optional<QString>> openAnswers = {QStringLiteral("/texts/a.fxt"), std::nullopt,
                                                     QStringLiteral("relative/b.dat")};
  std::vector<std::optional<QString>> saveAnswers = {QStringLiteral("/texts/notes"), std::nullopt};
  HookScope hooks(
      [&](const QString& offered) {
        offeredToOpen.push_back(offered);
        auto answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
      },
      [&](const QString& offered) {
        offeredToSave.push_back(offered);
        auto answer = saveAnswers.front();
        saveAnswers.erase(saveAnswers.begin());
        return answer;
      });

  EXPECT_TRUE(open_->Execute());
  EXPECT_EQ(open_->FileName(), "/texts/a.fxt");
  EXPECT_FALSE(open_->Execute());  // cancelled: the name stays
  EXPECT_EQ(open_->FileName(), "/texts/a.fxt");
  EXPECT_TRUE(open_->Execute());
  EXPECT_EQ(open_->FileName(), "relative/b.dat");
  EXPECT_EQ(offeredToOpen, (std::vector<QString>{"", "/texts/a.fxt", "/texts/a.fxt"}));

  // The save dialog keeps its own name, exactly as chosen: the extension is the caller's.
  EXPECT_TRUE(save_->Execute());
  EXPECT_EQ(save_->FileName(), "/texts/notes");
  EXPECT_FALSE(save_->Execute());
  EXPECT_EQ(save_->FileName(), "/texts/notes");
  EXPECT_EQ(offeredToSave, (std::vector<QString>{"", "/texts/notes"}));
  EXPECT_EQ(open_->FileName(), "relative/b.dat");
}

TEST_F(FileDialogsTest, HookAnsweringWithNoNameCountsAsCancel) {
  HookScope hooks([](const QString&) { return std::optional<QString>(QString()); }, nullptr);
  open_->SetFileName(QStringLiteral("/kept.fxt"));
  EXPECT_FALSE(open_->Execute());
  EXPECT_EQ(open_->FileName(), "/kept.fxt");
}

TEST_F(FileDialogsTest, HooksAreSetPerKindAndReturnThePreviousOne) {
  auto first = [](const QString&) { return std::optional<QString>(QStringLiteral("/1")); };
  auto second = [](const QString&) { return std::optional<QString>(QStringLiteral("/2")); };
  EXPECT_FALSE(TOpenDialog::SetHook(first));
  TFileDialogHook previous = TOpenDialog::SetHook(second);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous(QString()), "/1");
  EXPECT_FALSE(TSaveDialog::SetHook(nullptr));
  EXPECT_TRUE(open_->Execute());
  EXPECT_EQ(open_->FileName(), "/2");
  EXPECT_TRUE(TOpenDialog::SetHook(nullptr));
}

TEST_F(FileDialogsTest, PlatformDialogsCarryTheFileSettings) {
  struct Expect {
    TFileDialog* dialog;
    QFileDialog::AcceptMode mode;
  };
  for (const Expect& e :
       {Expect{open_, QFileDialog::AcceptOpen}, Expect{save_, QFileDialog::AcceptSave}}) {
    QFileDialog* dialog = e.dialog->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog, e.dialog->Dialog()) << "made once and kept";
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_EQ(dialog->acceptMode(), e.mode);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.fxt"});
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    QFileDialog plain;
    plain.setAcceptMode(e.mode);
    EXPECT_EQ(dialog->windowTitle(), plain.windowTitle()) << "no title of its own";
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_FALSE(dialog->isVisible());
  }
}

// Types the name into the dialog's name field and presses OK. QFileDialog::accept() is
// protected; QDialog's is public, and the call still lands there.
void TypeAndAccept(QFileDialog* dialog, const QString& name) {
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(name);
  static_cast<QDialog*>(dialog)->accept();
}

// Drives the platform dialog that Execute() is about to show: once it is the active modal
// widget, records what it offers and lets `act` answer it. Any message box it raises on top is
// closed and counted, and a watchdog ends the dialog should nothing answer it.
class UserAtTheDialog {
 public:
  explicit UserAtTheDialog(std::function<void(QFileDialog*)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }

  QString offered;       // the first name the dialog showed as selected
  int messageBoxes = 0;  // question or warning boxes the dialog raised
  bool watchdogFired = false;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ++messageBoxes;
      box->reject();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (++ticks_ > 300) {
      watchdogFired = true;
      if (dialog) dialog->reject();
      return;
    }
    if (!dialog || acted_) {
      if (dialog && acted_) dialog->reject();  // it did not close on the answer
      return;
    }
    acted_ = true;
    offered = dialog->selectedFiles().value(0);
    act_(dialog);
  }

  std::function<void(QFileDialog*)> act_;
  QTimer poll_;
  int ticks_ = 0;
  bool acted_ = false;
};

TEST_F(FileDialogsTest, PlatformOpenDialogTakesAnyNameAndOffersItAgain) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString missing = folder.filePath(QStringLiteral("missing.fxt"));
  window_->show();
  {
    UserAtTheDialog user([&](QFileDialog* d) { TypeAndAccept(d, missing); });
    EXPECT_TRUE(open_->Execute());
    EXPECT_FALSE(user.watchdogFired);
    EXPECT_EQ(user.messageBoxes, 0);
  }
  EXPECT_EQ(open_->FileName(), missing);
  {
    UserAtTheDialog user([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(open_->Execute());
    EXPECT_EQ(user.offered, missing);
  }
  EXPECT_EQ(open_->FileName(), missing);
  EXPECT_TRUE(save_->FileName().isEmpty());
}

TEST_F(FileDialogsTest, PlatformSaveDialogReplacesWithoutAskingAndKeepsTheTypedName) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = folder.filePath(QStringLiteral("existing.fxt"));
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString typed = folder.filePath(QStringLiteral("notes"));
  window_->show();
  {
    UserAtTheDialog user([&](QFileDialog* d) { TypeAndAccept(d, existing); });
    EXPECT_TRUE(save_->Execute());
    EXPECT_EQ(user.messageBoxes, 0) << "no question before replacing a file";
    EXPECT_FALSE(user.watchdogFired);
  }
  EXPECT_EQ(save_->FileName(), existing);
  {
    UserAtTheDialog user([&](QFileDialog* d) { TypeAndAccept(d, typed); });
    EXPECT_TRUE(save_->Execute());
    EXPECT_EQ(user.offered, existing);
  }
  EXPECT_EQ(save_->FileName(), typed) << "no suffix added by the dialog";
  {
    UserAtTheDialog user([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(save_->Execute());
    EXPECT_EQ(user.offered, typed);
  }
  EXPECT_EQ(save_->FileName(), typed);
}

TEST_F(FileDialogsTest, PlatformSaveDialogTakesANameInAMissingFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString inMissing = folder.filePath(QStringLiteral("no/such/folder/x.fxt"));
  window_->show();
  UserAtTheDialog user([&](QFileDialog* d) { TypeAndAccept(d, inMissing); });
  EXPECT_TRUE(save_->Execute());
  EXPECT_EQ(save_->FileName(), inMissing);
  EXPECT_EQ(user.messageBoxes, 0);
}

TEST(FileDialog, WithoutAnOwnerCleansUpItsPlatformDialog) {
  auto dialog = std::make_unique<TSaveDialog>(nullptr);
  QPointer<QFileDialog> platform = dialog->Dialog();
  ASSERT_TRUE(platform);
  dialog.reset();
  EXPECT_FALSE(platform);
}

}  // namespace
