// The X11 PRIMARY selection: what the editor offers when text is selected, when it withdraws it,
// and what the middle button pastes. Qt's offscreen platform has no such selection, so a stand-in
// takes the system's place; the real one is driven under Xvfb by the end-to-end scenarios.
#include <QMimeData>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "WindowFixture.h"
#include "app/ClipboardMimeData.h"
#include "app/QtClipboard.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

// A selection as X11 keeps it: one holder at a time, this program or another one.
class TFakePrimary : public TPrimarySelection {
 public:
  bool Supported() const override { return supported; }
  bool Owned() const override { return data_ != nullptr && ours_; }
  const QMimeData* Data() const override { return data_.get(); }
  void SetData(QMimeData* data) override {
    data_.reset(data);
    ours_ = true;
    ++offers;
  }
  void Clear() override {
    data_.reset();
    ++clears;
  }
  // Another program selects text, and this one loses the selection (its data with it).
  void TakenBy(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data_.reset(data);
    ours_ = false;
  }
  // What a program asking for the selection would get: nothing, or the text.
  std::optional<QString> Text() const {
    if (!data_ || !data_->hasText()) return std::nullopt;
    return data_->text();
  }

  bool supported = true;
  int offers = 0;
  int clears = 0;

 private:
  std::unique_ptr<QMimeData> data_;
  bool ours_ = false;
};

class PrimarySelectionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ShowWindow();
    Memo().SetPrimarySelection(&primary_);
    Model().SetCodePage(*editor::TCodePage::Find(1252));
  }
  void TearDown() override {
    if (window_) Memo().SetPrimarySelection(nullptr);
    WindowTest::TearDown();
  }

  TSynMemo& Memo() { return *window_->text_; }
  QWidget* View() { return Memo().viewport(); }
  QPoint At(int ch, int line) {
    return (Memo().PointOf({ch, line}) + QPointF(1, Memo().LineHeight() / 2)).toPoint();
  }
  void Drag(TBufferCoord from, TBufferCoord to) {
    QTest::mousePress(View(), Qt::LeftButton, {}, At(from.Char, from.Line));
    QMouseEvent move(QEvent::MouseMove, At(to.Char, to.Line),
                     View()->mapToGlobal(At(to.Char, to.Line)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, At(to.Char, to.Line));
  }
  void MiddleClick(TBufferCoord at) {
    QTest::mouseClick(View(), Qt::MiddleButton, {}, At(at.Char, at.Line));
  }

  TFakePrimary primary_;
};

TEST_F(PrimarySelectionTest, MouseSelectionIsOfferedAsTheSelectedText) {
  Model().SetText("[one\r\ntwo \x80\r\nthree\r\n");
  Drag({3, 1}, {6, 2});
  EXPECT_EQ(primary_.offers, 1);
  // As Copy's plain text: LF between lines, characters by the code page, as string and bytes.
  EXPECT_EQ(primary_.Text(), QString::fromUtf8("ne\ntwo \xE2\x82\xAC"));
  EXPECT_EQ(primary_.Data()->data("text/plain"), QByteArray("ne\ntwo \xE2\x82\xAC"));
  EXPECT_TRUE(primary_.Data()->formats().contains("text/plain"));
  EXPECT_EQ(primary_.Data()->data("UTF8_STRING"), QByteArray("ne\ntwo \xE2\x82\xAC"));

  // The offer reads the selection when asked: stretching it with the keyboard needs no new
  // offer (nothing is copied per step), yet a paste gets what is selected now.
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(primary_.offers, 1);
  EXPECT_EQ(primary_.Text(), QString::fromUtf8("ne\ntwo \xE2\x82\xAC\nthree"));

  // A double click selects a word and offers it as well.
  QTest::mouseDClick(View(), Qt::LeftButton, {}, At(2, 3));
  EXPECT_EQ(Model().SelText(), "three");
  EXPECT_EQ(primary_.Text(), "three");
}

TEST_F(PrimarySelectionTest, SelectionsInEachModeGiveWhatCopyGives) {
  Model().SetText("[abcd\r\nefgh\r\nijkl\r\n");
  struct Case {
    editor::TSynSelectionMode mode;
    const char* text;
  } const cases[] = {
      {editor::smNormal, "bcd\nefgh"},
      {editor::smColumn, "bc\ngh"},  // a column selection gives its lines
      {editor::smLine, "[abcd\nefgh\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Model().SetSelectionMode(c.mode);
    Drag({3, 1}, {5, 2});
    EXPECT_EQ(primary_.Text(), c.text);
  }
}

TEST_F(PrimarySelectionTest, KeyboardSelectionIsOfferedAndEndsWithTheSelection) {
  Model().SetText("[abc\r\n");
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(primary_.Text(), "[");
  // A plain caret move ends the selection: programs find nothing to paste from here any more.
  Key(Qt::Key_Right);
  EXPECT_EQ(primary_.Data(), nullptr);
  EXPECT_EQ(primary_.clears, 1);

  // Select All from the keyboard, then typing over the selection.
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(primary_.Text(), "[abc");
  Type("x");
  EXPECT_EQ(Lines(), "x");
  EXPECT_EQ(primary_.Data(), nullptr);
  EXPECT_EQ(primary_.offers, 2);
}

TEST_F(PrimarySelectionTest, AnotherProgramsSelectionIsLeftAlone) {
  Model().SetText("[abc\r\n");
  Drag({1, 1}, {3, 1});
  primary_.TakenBy("theirs");
  // Ending this editor's selection must not take the other program's selection away.
  Key(Qt::Key_Right);
  EXPECT_EQ(primary_.Text(), "theirs");
  EXPECT_EQ(primary_.clears, 0);
  // A new selection here takes it back.
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(primary_.Text(), "b");
}

TEST_F(PrimarySelectionTest, MiddleButtonPastesAtTheClickAsOneUndoStep) {
  Model().SetText("[abc\r\ndef\r\n");
  Model().SetCaretXY({1, 1});
  primary_.TakenBy(QString::fromUtf8("x\xE2\x82\xAC\r\ny"));
  MiddleClick({3, 2});
  // In the document's code page, lines cut as a paste cuts them, the caret after the text.
  EXPECT_EQ(Lines(), "[abc|dex\x80|yf");
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{2, 3}));
  EXPECT_FALSE(Model().SelAvail());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Lines(), "[abc|def");
  EXPECT_FALSE(Model().Document().CanUndo());

  // A second click soon after the first reaches the widget as a double click: it pastes too.
  primary_.TakenBy("12");
  MiddleClick({2, 1});
  QMouseEvent twice(QEvent::MouseButtonDblClick, At(2, 1), View()->mapToGlobal(At(2, 1)),
                    Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(View(), &twice);
  EXPECT_EQ(Lines(), "[1212abc|def");
}

TEST_F(PrimarySelectionTest, MiddleButtonPastesThisEditorsSelectionByteForByte) {
  // 0x81 has no character in Windows-1252: a round trip through text could not keep it.
  Model().SetText("[a\x81\x62\r\nxyz\r\n");
  Drag({2, 1}, {5, 1});
  MiddleClick({2, 2});
  EXPECT_EQ(Lines(), "[a\x81\x62|xa\x81\x62yz");
  // The click ended the selection, and with it the offer.
  EXPECT_EQ(primary_.Data(), nullptr);
}

TEST_F(PrimarySelectionTest, NothingToPasteOrNoSuchSelectionChangesNothing) {
  Model().SetText("[abc\r\n");
  Model().SetCaretXY({2, 1});
  MiddleClick({4, 1});
  EXPECT_EQ(Lines(), "[abc");
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{2, 1}));

  // Windows and macOS: selecting offers nothing and the middle button pastes nothing.
  primary_.supported = false;
  primary_.TakenBy("theirs");
  Drag({1, 1}, {3, 1});
  EXPECT_EQ(primary_.offers, 0);
  MiddleClick({4, 1});
  EXPECT_EQ(Lines(), "[abc");
}

TEST_F(PrimarySelectionTest, ClosingTheEditorWithdrawsItsOffer) {
  Model().SetText("[abc\r\n");
  Drag({1, 1}, {3, 1});
  ASSERT_TRUE(primary_.Text());
  window_.reset();
  EXPECT_EQ(primary_.Data(), nullptr);
}

TEST(SelectionMimeData, GivesNoTextOnceItsEditorIsGoneOrItsTextCannotBeMade) {
  const editor::TCodePage& page = *editor::TCodePage::Find(1252);
  auto owner = std::make_unique<QObject>();
  TSelectionMimeData gone(
      owner.get(), [] { return std::optional<std::string>("text"); }, page);
  EXPECT_EQ(gone.text(), "text");
  owner.reset();
  EXPECT_EQ(gone.text(), "");
  EXPECT_EQ(gone.Bytes(), std::nullopt);

  QObject editor;
  TSelectionMimeData failing(
      &editor, []() -> std::optional<std::string> { throw std::bad_alloc(); }, page);
  EXPECT_EQ(failing.text(), "");
  EXPECT_TRUE(failing.data("text/plain").isEmpty());
}

}  // namespace
}  // namespace tessary::app::testing
