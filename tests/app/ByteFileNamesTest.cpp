// File names that are bytes rather than UTF-8: kept exactly from the command line or a drop
// through loading and saving, and shown as well as their text allows.
#include <dirent.h>
#include <unistd.h>

#include <QFile>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <random>
#include <set>

#include "WindowFixture.h"
#include "app/FileNames.h"

namespace tessary::app::testing {
namespace {

QByteArray Bytes(std::string_view text) {
  return QByteArray(text.data(), qsizetype(text.size()));
}

TEST(FileNameBytes, EveryByteStringComesBackExactly) {
  const std::string_view cases[] = {
      "plain.fxt",
      "caf\xC3\xA9.fxt",               // valid UTF-8
      "\xE6\x96\x87\xE6\x9B\xB8.fxt",  // three-byte characters
      "\xF0\x9F\x93\x9C.fxt",          // a character outside the BMP
      "caf\xE9.fxt",                   // Latin-1, not UTF-8
      "\xE2\x82.fxt",                  // a sequence cut short
      "\xC0\xAF",                      // an overlong "/"
      "\xED\xA0\x80\xED\xB0\x80",      // surrogates written out as UTF-8
      "\xF4\x90\x80\x80",              // past U+10FFFF
      "\xF0\x9F\x93",                  // cut short at the very end
      "\xFF\xFE\x80\xBF",
      "-reverse",
  };
  for (std::string_view bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bytes)));
    EXPECT_EQ(FileNameToBytes(FileNameFromBytes(Bytes(bytes))), bytes);
  }
  // Every single byte, and random strings weighted towards the bytes UTF-8 cares about.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, char(b));
    EXPECT_EQ(FileNameToBytes(FileNameFromBytes(Bytes(one))), one) << b;
  }
  std::mt19937 random(3);
  const unsigned char alphabet[] = {'a',  '/',  0x80, 0x9F, 0xA0, 0xBF, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xFF};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12 + 1, 'x');
    for (char& c : bytes) c = char(alphabet[random() % std::size(alphabet)]);
    ASSERT_EQ(FileNameToBytes(FileNameFromBytes(Bytes(bytes))), bytes)
        << ::testing::PrintToString(bytes);
  }
}

TEST(FileNameBytes, ReadableNamesAreTheTextQtWouldShowAndGiveItsBytes) {
  const QString names[] = {QStringLiteral("notes.fxt"),
                           QString::fromUtf8("caf\xC3\xA9 \xE6\x96\x87.fxt"),
                           QString::fromUtf8("\xF0\x9F\x93\x9C/x")};
  for (const QString& name : names) {
    EXPECT_EQ(FileNameFromBytes(QFile::encodeName(name)), name);
    EXPECT_EQ(FileNameToBytes(name), QFile::encodeName(name).toStdString());
  }
  // An unreadable byte shows as one odd character among readable ones, not as U+FFFD that
  // would be written back as three other bytes.
  const QString shown = FileNameFromBytes("caf\xE9.fxt");
  EXPECT_EQ(shown.size(), 8);
  EXPECT_TRUE(shown.startsWith("caf"));
  EXPECT_TRUE(shown.endsWith(".fxt"));
  EXPECT_NE(shown[3], QChar(QChar::ReplacementCharacter));
}

// ---- Through the window ----------------------------------------------------------------------

class ByteFileNamesTest : public WindowTest {
 protected:
  // QTemporaryDir removes entries by their decoded names, which miss these.
  void TearDown() override {
    WindowTest::TearDown();
    for (const std::string& name : Entries()) ::unlink(Path(name).c_str());
  }
  // The folder's entries as raw bytes.
  std::set<std::string> Entries() {
    std::set<std::string> names;
    DIR* dir = opendir(QFile::encodeName(dir_.path()).constData());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    if (dir) closedir(dir);
    return names;
  }
  std::string Path(const std::string& name) {
    return QFile::encodeName(dir_.path()).toStdString() + "/" + name;
  }
  void WriteFxtBytes(const std::string& name, const std::string& text) {
    TMemoryStream source;
    source.WriteBuffer(text.data(), std::int64_t(text.size()));
    source.SetPosition(0);
    std::unique_ptr<TMemoryStream> fxt = ConvertToFxt(source);
    FILE* file = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(fxt->Memory(), 1, std::size_t(fxt->Size()), file);
    std::fclose(file);
  }
  std::string ReadDecoded(const std::string& name) {
    TFileStream file(Path(name), TFileStream::Mode::fmOpenRead);
    std::unique_ptr<TMemoryStream> text = ConvertFromFxt(file);
    return std::string(text->Memory(), std::size_t(text->Size()));
  }
  void DropUriList(const QByteArray& uriList) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("text/uri-list"), uriList);
    const QPoint pos = window_->text_->viewport()->mapTo(window_.get(), QPoint(20, 20));
    const Qt::DropActions offered = Qt::CopyAction;
    QDragEnterEvent enter(pos, offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->windowHandle(), &enter);
    QDropEvent drop(QPointF(pos), offered, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_->windowHandle(), &drop);
  }
};

TEST_F(ByteFileNamesTest, ANameFromTheCommandLineOpensAndSavesUnderItsOwnBytes) {
  const std::string name = "caf\xE9 \xFF.fxt";
  WriteFxtBytes(name, "[one]\r\ntwo\r\n");
  // Stands for a neighbour whose name Qt's own decoding would confuse with it.
  WriteFxtBytes("caf\xEF\xBF\xBD \xEF\xBF\xBD.fxt", "[other]\r\n");
  const std::set<std::string> before = Entries();

  ShowWindow({FileNameFromBytes(Bytes(Path(name)))});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Lines(), "[one]|two");
  EXPECT_EQ(FileNameToBytes(CurrentFileName), Path(name));

  Model().SetText("[changed]\r\n");
  window_->FileSaveItem->trigger();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(ReadDecoded(name), "[changed]\n");
  EXPECT_EQ(ReadDecoded("caf\xEF\xBF\xBD \xEF\xBF\xBD.fxt"), "[other]\n");
}

TEST_F(ByteFileNamesTest, ADroppedNameKeepsItsBytes) {
  const std::string name = "l\xE9gende%.fxt";
  WriteFxtBytes(name, "[dropped]\r\n");
  ShowWindow();
  // A file manager sends the name's bytes percent-encoded, whatever they are.
  QByteArray uri = "file://" + QByteArray(Path(name).c_str()).toPercentEncoding("/") + "\r\n";
  DropUriList(uri);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Lines(), "[dropped]");
  EXPECT_EQ(FileNameToBytes(CurrentFileName), Path(name));
  window_->savebutton->click();
  EXPECT_EQ(ReadDecoded(name), "[dropped]\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{name}));
}

TEST_F(ByteFileNamesTest, AnUnreadableNameIsReportedWithItsReadablePartsIntact) {
  ShowWindow();
  const std::string missing = Path("r\xE9sum\xE9.fxt");
  EXPECT_THROW(window_->LoadFxtFile(FileNameFromBytes(Bytes(missing))), EFOpenError);
  TOpenDialog::SetHook(
      [&](const QString&) { return std::optional<QString>(FileNameFromBytes(Bytes(missing))); });
  window_->openbutton->click();
  ASSERT_EQ(boxes_.size(), 1u);
  // The box decodes the bytes as well as it can: the unreadable ones become U+FFFD.
  EXPECT_EQ(boxes_[0].text, "Cannot open file " + QString::fromUtf8(missing.c_str()) + ".");
  EXPECT_EQ(CurrentFileName, "unsaved text");
}

}  // namespace
}  // namespace tessary::app::testing
