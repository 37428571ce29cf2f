// Cut, copy and paste through the system clipboard: both formats, both ways, and their errors.
#include <QClipboard>
#include <QMimeData>
#include <QToolButton>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "WindowFixture.h"
#include "app/ClipboardMimeData.h"
#include "app/IncomingText.h"
#include "app/QtClipboard.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;
using ClipboardTest = WindowTest;

QByteArray PrivateData() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data ? data->data(TQtClipboard::PrivateMimeType()) : QByteArray();
}

TEST_F(ClipboardTest, CopyPlacesPlainTextAndThePrivateBlock) {
  TForm1& window = ShowWindow();
  Model().SetText("[one\r\ntwo \xE9\x80\r\n");
  Model().SetSelection({3, 1}, {7, 2});
  window.copyClick(nullptr);
  // Plain text in the platform's convention: LF between lines, no NUL, characters by the code
  // page.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("ne\ntwo \xC3\xA9\xE2\x82\xAC"));
  EXPECT_EQ(PrivateData(), QByteArray("\x00ne\r\ntwo \xE9\x80\x00", 12));
  EXPECT_EQ(TQtClipboard::PrivateMimeType(), "SynEdit Control Block Type");
}

TEST_F(ClipboardTest, WhatWasCopiedStaysWhenTheDocumentChanges) {
  TForm1& window = ShowWindow();
  Model().SetCodePage(*editor::TCodePage::Find(1252));
  Model().SetText("[a\x80\r\nb\r\n");
  Model().SetSelection({1, 1}, {2, 2});
  window.copyClick(nullptr);
  // Edits, and another code page for the editor: the clipboard still holds the text as it was
  // copied, in the characters it had then.
  Model().SetText("[changed\r\n");
  Model().SetCodePage(*editor::TCodePage::Find(1251));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString::fromUtf8("[a\xE2\x82\xAC\nb"));
  EXPECT_EQ(data->data("text/plain"), QByteArray("[a\xE2\x82\xAC\nb"));
  EXPECT_EQ(PrivateData(), QByteArray("\x00[a\x80\r\nb\x00", 8));
  window.pasteClick(nullptr);
  EXPECT_EQ(Lines(), "[a\x80|b[changed");
  Model().SetCodePage(*editor::TCodePage::Find(1252));
}

TEST_F(ClipboardTest, OffersBothFormatsToOtherPrograms) {
  TForm1& window = ShowWindow();
  Model().SetText("[ab\r\n");
  Model().SetSelection({1, 1}, {3, 1});
  window.copyClick(nullptr);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList({"text/plain", "text/plain;charset=utf-8", "UTF8_STRING",
                                          "TEXT", "STRING", TQtClipboard::PrivateMimeType()}));
  EXPECT_TRUE(data->hasText());
  EXPECT_FALSE(data->hasFormat("text/html"));
  EXPECT_TRUE(data->data("text/html").isEmpty());
}

TEST_F(ClipboardTest, TheTextGoesUnderEveryNameOtherProgramsAskFor) {
  // GTK on Wayland asks for text/plain;charset=utf-8, X11 clients for UTF8_STRING, TEXT and
  // STRING (Latin-1, so a text beyond it is not offered that way rather than changed).
  TForm1& window = ShowWindow();
  Model().SetCodePage(*editor::TCodePage::Find(1252));
  const struct {
    const char* bytes;
    QByteArray utf8, latin1;
  } cases[] = {
      {"[caf\xE9\r\nx\r\n", "[caf\xC3\xA9\nx", "[caf\xE9\nx"},
      {"[5\x80\r\n", "[5\xE2\x82\xAC", QByteArray()},
  };
  for (const auto& c : cases) {
    Model().SetText(c.bytes);
    window.selectall1Click(nullptr);
    window.copyClick(nullptr);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    for (const char* name : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT"})
      EXPECT_EQ(data->data(QString::fromLatin1(name)), c.utf8) << name;
    EXPECT_EQ(data->data("STRING"), c.latin1);
    // The PRIMARY selection answers the same names.
    TSelectionMimeData primary(
        window.text_, [&] { return Model().SelText(); }, Model().CodePage());
    EXPECT_EQ(primary.formats(), QStringList({"text/plain", "text/plain;charset=utf-8",
                                              "UTF8_STRING", "TEXT", "STRING"}));
    EXPECT_EQ(primary.data("text/plain;charset=utf-8"), c.utf8);
    EXPECT_EQ(primary.data("STRING"), c.latin1);
  }
}

// The text a program is given, byte by byte as the straightforward rule says, to check the fast
// conversion against.
std::string ReferenceUtf8(std::string_view bytes, const editor::TCodePage& page) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += page.ToUtf8(bytes.substr(i, 1));
  }
  return out;
}

TEST(ClipboardMimeData, ConvertsLikeTheByteByByteRule) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"NULs only", std::string(3, '\0')},
      {"CR LF, lone CR, CR at the end", "a\r\nb\rc\r\r\nd\r"},
      {"NUL inside kept, NULs at the end dropped", std::string("a\0b\0\0", 5)},
      {"bytes above 0x7F", "\x80\x81\xA0\xE9\xFF"},
      // Sixteen bytes at a time: stops found at each place within a block and across blocks.
      {"ASCII around block edges", std::string(15, 'x') + "\r\n" + std::string(14, 'y') + "\xE9" +
                                       std::string(31, 'z') + "\r" + std::string(16, 'w')},
      // A CR LF split between two pieces of the converted text (64 KiB each).
      {"CR LF across a piece", std::string(65535, 'p') + "\r\n" + std::string(70000, 'q')},
      {"high bytes across a piece", std::string(65534, 'p') + std::string(300, '\xE9')},
  };
  for (int number : {1252, 1251, 874}) {
    const editor::TCodePage& page = *editor::TCodePage::Find(number);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(number));
      const std::string expected = ReferenceUtf8(c.bytes, page);
      const QByteArray utf8 = TClipboardMimeData::ToUtf8(c.bytes, page);
      EXPECT_EQ(std::string_view(utf8.constData(), std::size_t(utf8.size())), expected);
      EXPECT_EQ(TClipboardMimeData::ToUtf16(c.bytes, page), QString::fromStdString(expected));
    }
  }
}

TEST(ClipboardMimeData, ConvertsRandomTextLikeTheByteByByteRule) {
  // Long runs of ASCII, with line ends, NULs and bytes above 0x7F scattered at random, over
  // several pieces; in two code pages whose upper halves differ.
  std::mt19937 random(19);
  const char rare[] = {'\r', '\n', '\0', '\x80', '\xE9', '\xFF', '\xA0'};
  std::string bytes;
  for (int i = 0; i < 300000; ++i) {
    bytes += random() % 8 == 0 ? rare[random() % std::size(rare)] : char('a' + random() % 26);
  }
  for (int number : {1252, 1253}) {
    SCOPED_TRACE(number);
    const editor::TCodePage& page = *editor::TCodePage::Find(number);
    const std::string expected = ReferenceUtf8(bytes, page);
    const QByteArray utf8 = TClipboardMimeData::ToUtf8(bytes, page);
    EXPECT_TRUE(std::string_view(utf8.constData(), std::size_t(utf8.size())) == expected);
    EXPECT_TRUE(TClipboardMimeData::ToUtf16(bytes, page) == QString::fromStdString(expected));
  }
}

TEST(ClipboardMimeData, PiecesOfTheTextJoinIntoTheWholeText) {
  // What another program is handed a piece at a time on X11: cut anywhere, a CR LF across a cut
  // included, the pieces join into the text as it is handed over whole.
  std::mt19937 random(23);
  const char rare[] = {'\r', '\n', '\x80', '\xE9'};
  std::string bytes;
  for (int i = 0; i < 20000; ++i)
    bytes += random() % 4 == 0 ? rare[random() % std::size(rare)] : char('a' + random() % 26);
  bytes += "\r\n\r";
  const editor::TCodePage& page = *editor::TCodePage::Find(1252);
  const QByteArray whole = TClipboardMimeData::ToUtf8(bytes, page);
  for (std::size_t most : {1u, 2u, 17u, 4096u}) {
    SCOPED_TRACE(most);
    std::string joined;
    for (std::size_t from = 0; from < bytes.size();) {
      const std::size_t to = std::min(bytes.size(), from + 1 + random() % most);
      std::string piece(3 * (to - from) + 16, '\0');
      piece.resize(Utf8Piece(bytes, from, to, piece.data(), page));
      joined += piece;
      from = to;
    }
    EXPECT_TRUE(joined == std::string_view(whole.constData(), std::size_t(whole.size())));
  }
}

// What pasting text makes of it: its bytes, or the refusal's message.
template <typename Convert>
std::string Outcome(const Convert& convert) {
  try {
    return "bytes " + convert();
  } catch (const Exception& e) {
    return std::string("refused ") + e.what();
  }
}

TEST(IncomingText, StringsGoInCharacterByCharacter) {
  // Runs of ASCII of every length around the blocks the fast path takes, between characters the
  // code page writes as one byte or as a letter and its marks; then one it cannot write, or a
  // character beyond the Basic Multilingual Plane, at one random place after another.
  const struct {
    int number;
    std::vector<char32_t> held;
    char32_t refused;
  } pages[] = {
      {1252, {0xE9, 0x20AC, 0xFC, 0x81}, 0x141},
      {1250, {0x141, 0x17A, 0xE9}, 0xC0},
      {1258, {0x1EC7, 0x1B0, 0xE0}, 0x141},
  };
  std::mt19937 random(29);
  for (const auto& p : pages) {
    SCOPED_TRACE(p.number);
    const editor::TCodePage& page = *editor::TCodePage::Find(p.number);
    std::u32string chars;
    for (int i = 0; i < 3000; ++i) {
      for (unsigned run = random() % 40; run > 0; --run) chars += char32_t('a' + random() % 26);
      chars += p.held[random() % p.held.size()];
    }
    std::vector<std::optional<char32_t>> odds = {std::nullopt};
    for (int place = 0; place < 8; ++place) odds.insert(odds.end(), {p.refused, 0x1F600});
    for (const std::optional<char32_t> odd : odds) {
      std::u32string text = chars;
      if (odd) text.insert(random() % text.size(), 1, *odd);
      const QString string = QString::fromUcs4(text.data(), qsizetype(text.size()));
      const std::u16string_view units(reinterpret_cast<const char16_t*>(string.utf16()),
                                      std::size_t(string.size()));
      std::size_t dropped = 0;
      char32_t first = 0;
      const std::string expected = page.FromUtf16(units, &dropped, &first);
      const std::string got = Outcome([&] { return IncomingBytes(string, page, "Cannot paste"); });
      if (dropped == 0) {
        EXPECT_TRUE(got == "bytes " + expected);
      } else {
        EXPECT_EQ(got, "refused Cannot paste: " + CharacterName(first) +
                           " cannot be written in code page " + std::to_string(p.number));
      }
    }
  }
}

TEST(IncomingText, Utf8InPiecesGoesInAsTheWholeStringWould) {
  // The reference is the way through a string: Qt's UTF-8 reading (a byte order mark at the
  // start dropped, each byte that is not UTF-8 a U+FFFD) and then the string's conversion.
  struct Case {
    const char* what;
    std::string utf8;
  };
  const Case cases[] = {
      {"letters and a sign",
       "[caf\xC3\xA9 \xE2\x82\xAC"
       "5\nna\xC3\xAFve"},
      {"a letter written with its mark", "Vi\xE1\xBB\x87t"},
      {"byte order mark at the start", "\xEF\xBB\xBF[x\xC3\xA9"},
      {"byte order mark further on", "[x\xEF\xBB\xBFy"},
      {"beyond the plane", "a\xF0\x9F\x98\x80"},
      {"a character the page lacks, then bad bytes",
       "a\xC5\x81"
       "b\x80"},
      {"a stray continuation byte", "ab\x80\xC3\xA9"},
      {"an overlong form", "a\xC0\x80"},
      {"an encoded surrogate", "a\xED\xA0\x80"},
      {"a lead byte and ASCII", "a\xC3z"},
      {"cut off at the end", "abc\xE2\x82"},
      {"long ASCII around a sequence",
       std::string(37, 'x') + "\xC3\xA9" + std::string(40, 'y') + "\xE2\x82\xAC"},
  };
  for (int number : {1252, 1258}) {
    const editor::TCodePage& page = *editor::TCodePage::Find(number);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(number));
      const std::string expected = Outcome([&] {
        return IncomingBytes(QString::fromUtf8(c.utf8.data(), qsizetype(c.utf8.size())), page,
                             "Cannot paste");
      });
      // Every way of cutting it into pieces of one size, the whole text as one piece last.
      for (std::size_t size = 1; size <= c.utf8.size(); ++size) {
        const std::string got = Outcome([&] {
          TIncomingUtf8 incoming(page, "Cannot paste");
          std::string out;
          for (std::size_t i = 0; i < c.utf8.size(); i += size)
            incoming.Add(std::string_view(c.utf8).substr(i, size), out);
          incoming.End();
          return out;
        });
        EXPECT_EQ(got, expected) << "pieces of " << size;
      }
    }
  }
}

// A conversion that finds no memory, as when another program asks for a huge text.
class TOutOfMemoryMimeData : public TClipboardMimeData {
 public:
  using TClipboardMimeData::TClipboardMimeData;

 protected:
  QVariant ConvertText(std::string_view, bool) const override { throw std::bad_alloc(); }
};

TEST_F(ClipboardTest, ConversionWithoutMemoryGivesNoTextAndKeepsTheEditor) {
  TForm1& window = ShowWindow();
  QApplication::clipboard()->setMimeData(new TOutOfMemoryMimeData(TQtClipboard::PrivateMimeType(),
                                                                  std::string("\x00"
                                                                              "ab\x00",
                                                                              4),
                                                                  Model().CodePage()));
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->data("text/plain").isEmpty());
  EXPECT_TRUE(data->text().isEmpty());
  // The private format needs no conversion and still pastes.
  Model().SetText("[x\r\n");
  Model().SetCaretXY({3, 1});
  window.pasteClick(nullptr);
  EXPECT_EQ(Lines(), "[xab");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ClipboardTest, RoundTripsInEachSelectionMode) {
  TForm1& window = ShowWindow();
  struct Case {
    const char* what;
    editor::TSynSelectionMode mode;
    TBufferCoord from, to, target;
    const char* pasted;
  };
  const Case cases[] = {
      {"stream", editor::smNormal, {3, 1}, {3, 2}, {1, 3}, "[abcd|efgh|bcd|ef"},
      // A block pasted beyond a line's end is padded to its column, line under line.
      {"column block", editor::smColumn, {3, 1}, {5, 2}, {2, 3}, "[abcd|efgh| bc| gh"},
      {"whole lines", editor::smLine, {2, 1}, {3, 1}, {1, 3}, "[abcd|efgh|[abcd|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model().SetText("[abcd\r\nefgh\r\n\r\n");
    Model().SetSelectionMode(c.mode);
    Model().SetSelection(c.from, c.to);
    window.copyClick(nullptr);
    EXPECT_EQ(PrivateData().at(0), char(c.mode));
    Model().SetSelectionMode(editor::smNormal);
    Model().SetCaretXY(c.target);
    window.pasteClick(nullptr);
    EXPECT_EQ(Lines(), c.pasted);
  }
  Model().SetSelectionMode(editor::smNormal);
}

// Another instance's copy reaches this one as the private format's bytes, not as our own
// snapshot, and pastes in its mode all the same.
TEST_F(ClipboardTest, BlockFromAnotherInstancePastesInItsMode) {
  TForm1& window = ShowWindow();
  auto* data = new QMimeData;
  data->setData(TQtClipboard::PrivateMimeType(), QByteArray("\x02xy\r\nz\0", 7));
  data->setText("xy\nz");
  QApplication::clipboard()->setMimeData(data);
  Model().SetText("[ab\r\ncd\r\n");
  Model().SetCaretXY({2, 1});
  window.pasteClick(nullptr);
  EXPECT_EQ(Lines(), "[xyab|czd");
  window.undobuttonClick(nullptr);
  EXPECT_EQ(Lines(), "[ab|cd");
}

TEST_F(ClipboardTest, TextFromAnotherProgramPastesAsAStream) {
  TForm1& window = ShowWindow();
  QApplication::clipboard()->setText(QString::fromUtf8("x\ny\xE2\x82\xAC"));
  Model().SetText("[ab\r\ncd\r\n");
  Model().SetSelectionMode(editor::smColumn);
  Model().SetCaretXY({2, 1});
  window.pasteClick(nullptr);
  EXPECT_EQ(Lines(),
            "[x|y\x80"
            "ab|cd");
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{3, 2}));
  Model().SetSelectionMode(editor::smNormal);
}

TEST_F(ClipboardTest, Utf8OfferedByItsNamePastesFromItsBytes) {
  // As Wayland programs offer text: under text/plain;charset=utf-8 alone.
  TForm1& window = ShowWindow();
  const struct {
    QByteArray utf8;
    const char* lines;
    QString refusal;
  } cases[] = {
      {"x\r\ny\xE2\x82\xAC",
       "[x|y\x80"
       "ab",
       {}},
      {"x\xC5\x81", "[ab",
       QString::fromUtf8(
           "Cannot paste the text: U+0141 \"\u0141\" cannot be written in code page 1252.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    auto* data = new QMimeData;
    data->setData("text/plain;charset=utf-8", c.utf8);
    QApplication::clipboard()->setMimeData(data);
    Model().SetText("[ab\r\n");
    Model().SetCaretXY({2, 1});
    boxes_.clear();
    window.paste->click();
    EXPECT_EQ(Lines(), c.lines);
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, c.refusal);
    }
  }
}

TEST_F(ClipboardTest, WithoutSelectionCopyAndCutChangeNothing) {
  TForm1& window = ShowWindow();
  QApplication::clipboard()->setText("before");
  Model().SetText("[ab\r\n");
  Model().SetCaretXY({2, 1});
  window.copyClick(nullptr);
  window.cutClick(nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(Lines(), "[ab");
  EXPECT_FALSE(Model().Document().CanUndo());
}

TEST_F(ClipboardTest, CutIsOneUndoStep) {
  TForm1& window = ShowWindow();
  Model().SetText("[abc\r\n");
  Model().SetSelection({2, 1}, {4, 1});
  window.cutClick(nullptr);
  EXPECT_EQ(Lines(), "[c");
  EXPECT_EQ(QApplication::clipboard()->text(), "ab");
  window.undobuttonClick(nullptr);
  EXPECT_EQ(Lines(), "[abc");
}

TEST_F(ClipboardTest, KeysReachTheClipboardCommands) {
  ShowWindow();
  Model().SetText("[abc\r\n");
  Model().SetSelection({2, 1}, {4, 1});
  Key(Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "ab");
  Key(Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(Lines(), "[c");
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Lines(), "[ababc");
}

TEST_F(ClipboardTest, UnreadablePrivateDataIsReported) {
  TForm1& window = ShowWindow();
  // The format is announced, but no data comes with it.
  auto* data = new QMimeData;
  data->setData(TQtClipboard::PrivateMimeType(), QByteArray());
  data->setText("fallback");
  QApplication::clipboard()->setMimeData(data);
  Model().SetText("[ab\r\n");
  window.paste->click();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Clipboard paste operation failed.");
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Lines(), "[ab");
}

}  // namespace
}  // namespace tessary::app::testing
