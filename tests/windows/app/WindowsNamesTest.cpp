// File names on Windows are UTF-16 and reach the file system whole, whatever the ANSI code page
// can spell: opened from the command line, saved through the dialog and dropped from the shell.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>

#include "WindowFixture.h"
#include "app/FileNames.h"
#include "app/SynMemo.h"
#include "app/Unit1.h"

namespace tessary::app::testing {
namespace {

// Greek, CJK, an emoji outside the BMP (a surrogate pair) and a Latin-1 letter: no ANSI code
// page holds them all.
const QString kName = QString::fromUtf8("\xce\xb1\xce\xb2 \xe6\x96\x87 \xf0\x9f\x98\x80 \xc3\xa9");

std::string ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

class WindowsNamesTest : public WindowTest {};

TEST_F(WindowsNamesTest, NamesRoundTripThroughTheBytesTheStreamsTake) {
  for (const QString& name : {kName, QStringLiteral("C:\\a\\b.fxt"), dir_.filePath(kName)}) {
    EXPECT_EQ(FileNameFromBytes(QByteArray::fromStdString(FileNameToBytes(name))), name);
  }
}

TEST_F(WindowsNamesTest, OpensEditsAndSavesAFileWhoseNameNoCodePageHolds) {
  const QString path = WriteFxt(kName + QStringLiteral(".fxt"), "[0001]first\r\n[0002]second\r\n");
  const std::string original = ReadAll(path);
  ShowWindow({path});
  ASSERT_EQ(Lines(), "[0001]first|[0002]second");
  EXPECT_EQ(CurrentFileName, path);

  // Saved untouched, the file is byte for byte what it was.
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadAll(path), original);
  EXPECT_TRUE(boxes_.empty());

  Key(Qt::Key_End, Qt::ControlModifier);
  Type("!");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ReadAll(path), ReadAll(WriteFxt("expected.fxt", "[0001]first\r\n[0002]second!\r\n")));
}

TEST_F(WindowsNamesTest, SaveAsGivesTheExtensionToSuchANameAndKeepsIt) {
  TSaveDialog::SetHook(
      [this](const QString&) { return std::optional<QString>(dir_.filePath(kName)); });
  ShowWindow();
  Type("[0001]new");
  window_->FileSaveAsItem->trigger();
  ASSERT_TRUE(boxes_.empty()) << boxes_[0].text.toStdString();
  const QString saved = dir_.filePath(kName + QStringLiteral(".fxt"));
  EXPECT_TRUE(QFileInfo::exists(saved));
  EXPECT_EQ(CurrentFileName, saved);
  EXPECT_EQ(ReadAll(saved), ReadAll(WriteFxt("expected.fxt", "[0001]new\r\n")));
}

TEST_F(WindowsNamesTest, ADroppedFileOpensByItsWideName) {
  const QString path = WriteFxt(kName + QStringLiteral(".fxt"), "[0001]dropped\r\n");
  ShowWindow();
  DropOn(window_->text_, {path});
  EXPECT_EQ(Lines(), "[0001]dropped");
  EXPECT_EQ(CurrentFileName, path);
}

}  // namespace
}  // namespace tessary::app::testing
