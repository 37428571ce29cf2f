// Cut, copy and paste through the system clipboard: both formats, both ways, and their errors.
#include <QClipboard>
#include <QMimeData>
#include <QToolButton>

#include "QtClipboard.h"
#include "WindowFixture.h"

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

TEST_F(ClipboardTest, TextFromAnotherProgramPastesAsAStream) {
  TForm1& window = ShowWindow();
  QApplication::clipboard()->setText(QString::fromUtf8("x\ny\xE2\x82\xAC\xE4\xB8\xAD"));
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

TEST_F(ClipboardTest, WithoutSelectionCopyAndCutChangeNothing) {
  TForm1& window = ShowWindow();
  QApplication::clipboard()->setText("before");
  Model().SetText("[ab\r\n");
  Model().SetCaretXY({2, 1});
  window.copyClick(nullptr);
  window.cutClick(nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(Lines(), "[ab");
  EXPECT_FALSE(Model().CanUndo());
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
