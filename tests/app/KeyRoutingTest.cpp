// Keys: the menu's shortcuts first, Tab and Shift+Tab as focus keys, then the key table, then
// typing; and the conversion of Qt key events to the table's shortcuts.
#include <QSignalSpy>

#include "KeyMapping.h"
#include "Keystrokes.h"
#include "WindowFixture.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;
using KeyRoutingTest = WindowTest;

TEST_F(KeyRoutingTest, MenuKeysFireTheirItemsAndNeverTheEditorsBinding) {
  TForm1& window = ShowWindow();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QAction* item;
  };
  const Case cases[] = {
      {Qt::Key_N, Qt::ControlModifier, window.FileNewItem},
      {Qt::Key_O, Qt::ControlModifier, window.FileOpenItem},
      {Qt::Key_S, Qt::ControlModifier, window.FileSaveItem},
      {Qt::Key_F, Qt::ControlModifier, window.Find1},
      {Qt::Key_F3, Qt::NoModifier, window.Findnext1},
      {Qt::Key_F4, Qt::NoModifier, window.redo1},
      {Qt::Key_Z, Qt::ControlModifier, window.EditUndoItem},
      {Qt::Key_X, Qt::ControlModifier, window.EditCutItem},
      {Qt::Key_C, Qt::ControlModifier, window.EditCopyItem},
      {Qt::Key_V, Qt::ControlModifier, window.EditPasteItem},
      {Qt::Key_A, Qt::ControlModifier, window.selectall1},
      {Qt::Key_F1, Qt::NoModifier, window.HelpAboutItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->objectName().toStdString());
    Model().SetText("[one\r\ntwo\r\n");
    Model().SetCaretXY({3, 1});
    QSignalSpy fired(c.item, &QAction::triggered);
    Key(c.key, c.modifiers);
    EXPECT_EQ(fired.count(), 1);
    if (c.item == window.FileNewItem) {
      // New empties the document; the editor's own Ctrl+N would have split the line instead.
      EXPECT_EQ(Model().Document().LineCount(), 0);
    } else if (c.item != window.EditCutItem && c.item != window.EditPasteItem) {
      EXPECT_EQ(Lines(), "[one|two");
    }
    // The find dialog takes the activation; the next key is meant for the main window again.
    window.FindDialog1->hide();
    window.windowHandle()->requestActivate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
  }
}

TEST_F(KeyRoutingTest, ExitKeyClosesTheWindow) {
  TForm1& window = ShowWindow();
  QSignalSpy fired(window.FileExitItem, &QAction::triggered);
  Key(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(fired.count(), 1);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(KeyRoutingTest, F1ShowsTheAboutBox) {
  ShowWindow();
  Key(Qt::Key_F1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(boxes_[0].title, "Tessary");
}

TEST_F(KeyRoutingTest, TabAndShiftTabTypeNothingAndKeepTheFocus) {
  TForm1& window = ShowWindow();
  Model().SetText("[ab\r\n");
  Model().SetCaretXY({2, 1});
  for (auto [key, modifiers] :
       {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)},
        std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    Key(key, modifiers);
    EXPECT_EQ(Lines(), "[ab");
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_EQ(QApplication::focusWidget(), window.text_);
  }
  // A selection is not indented either.
  Model().SetSelection({1, 1}, {3, 1});
  Key(Qt::Key_Tab);
  EXPECT_EQ(Lines(), "[ab");
}

TEST_F(KeyRoutingTest, KeyTableReachesTheEditor) {
  ShowWindow();
  struct Case {
    const char* what;
    const char* text;
    TBufferCoord caret;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    const char* lines;
    TBufferCoord after;
  };
  const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier),
      alt(Qt::AltModifier);
  const Case cases[] = {
      {"Right beyond the end", "[ab", {4, 1}, {{Qt::Key_Right, none}}, "[ab", {5, 1}},
      {"End", "[ab cd", {1, 1}, {{Qt::Key_End, none}}, "[ab cd", {7, 1}},
      {"Ctrl+End", "[a\r\nbcd", {1, 1}, {{Qt::Key_End, ctrl}}, "[a|bcd", {4, 2}},
      {"Ctrl+Right", "[ab cd", {1, 1}, {{Qt::Key_Right, ctrl}}, "[ab cd", {5, 1}},
      {"Enter", "[abcd", {3, 1}, {{Qt::Key_Return, none}}, "[a|bcd", {1, 2}},
      {"keypad Enter", "[abcd", {3, 1}, {{Qt::Key_Enter, Qt::KeypadModifier}}, "[a|bcd", {1, 2}},
      {"Ctrl+M breaks like Enter", "[abcd", {3, 1}, {{Qt::Key_M, ctrl}}, "[a|bcd", {1, 2}},
      {"Shift+Enter does nothing", "[abcd", {3, 1}, {{Qt::Key_Return, shift}}, "[abcd", {3, 1}},
      {"Shift+Backspace does nothing",
       "[abcd",
       {3, 1},
       {{Qt::Key_Backspace, shift}},
       "[abcd",
       {3, 1}},
      {"Backspace", "[abcd", {3, 1}, {{Qt::Key_Backspace, none}}, "[bcd", {2, 1}},
      {"Delete", "[abcd", {3, 1}, {{Qt::Key_Delete, none}}, "[acd", {3, 1}},
      {"Ctrl+Backspace", "[ab cd", {7, 1}, {{Qt::Key_Backspace, ctrl}}, "[ab ", {5, 1}},
      {"Ctrl+T", "[ab cd", {1, 1}, {{Qt::Key_T, ctrl}}, "cd", {1, 1}},
      {"Ctrl+Y", "[a\r\nb", {1, 1}, {{Qt::Key_Y, ctrl}}, "b", {1, 1}},
      {"Ctrl+Shift+Y", "[abcd", {3, 1}, {{Qt::Key_Y, ctrl | shift}}, "[a", {3, 1}},
      {"Alt+Backspace undoes",
       "[abcd",
       {3, 1},
       {{Qt::Key_Delete, none}, {Qt::Key_Backspace, alt}},
       "[abcd",
       {3, 1}},
      {"Ctrl+Shift+Z redoes",
       "[abcd",
       {3, 1},
       {{Qt::Key_Delete, none}, {Qt::Key_Backspace, alt}, {Qt::Key_Z, ctrl | shift}},
       "[acd",
       {3, 1}},
      {"Insert toggles overwrite",
       "[abcd",
       {2, 1},
       {{Qt::Key_Insert, none}, {Qt::Key_X, none}},
       "[xbcd",
       {3, 1}},
      {"Ctrl+Shift+B", "[(a)", {2, 1}, {{Qt::Key_B, ctrl | shift}}, "[(a)", {4, 1}},
      {"typing", "[", {2, 1}, {{Qt::Key_A, none}, {Qt::Key_Space, shift}}, "[a ", {4, 1}},
      {"typing beyond the end fills", "[", {4, 1}, {{Qt::Key_A, none}}, "[  a", {5, 1}},
      {"Ctrl with a letter types nothing", "[", {2, 1}, {{Qt::Key_Q, ctrl}}, "[", {2, 1}},
      {"Escape types nothing", "[", {2, 1}, {{Qt::Key_Escape, none}}, "[", {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model().SetText(c.text);
    Model().SetInsertMode(true);
    Model().SetCaretXY(c.caret);
    for (auto [key, modifiers] : c.keys) Key(key, modifiers);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Model().CaretXY(), c.after);
  }
  Model().SetInsertMode(true);
  Model().SetText("[");
  Model().SetCaretXY({2, 1});
  Type("B!~");
  EXPECT_EQ(Lines(), "[B!~");
}

TEST_F(KeyRoutingTest, SelectionKeysAndModes) {
  ShowWindow();
  Model().SetText("[abc\r\ndefg\r\n");
  Model().SetCaretXY({2, 1});
  Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Model().SelectionMode(), editor::smColumn);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Model().SelText(), "a\r\ne");
  Key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Model().SelectionMode(), editor::smLine);
  Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Model().SelectionMode(), editor::smNormal);
}

TEST_F(KeyRoutingTest, BookmarksFromTheDigitKeys) {
  ShowWindow();
  Model().SetText("[zero\r\none\r\ntwo\r\nthree\r\n");
  Model().SetCaretXY({3, 3});
  Key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
  TBufferCoord mark;
  ASSERT_TRUE(Model().Document().GetBookmark(3, mark));
  EXPECT_EQ(mark, (TBufferCoord{3, 3}));
  Model().SetCaretXY({1, 1});
  Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{3, 3}));
  // Pressed again on its line, the bookmark goes.
  Key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(Model().Document().GetBookmark(3, mark));
  EXPECT_EQ(Lines(), "[zero|one|two|three");
}

// ---- Conversion of key events -----------------------------------------------------------------

TEST(KeyMapping, ShortCutsOfKeys) {
  using editor::scAlt, editor::scCtrl, editor::scShift;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t shortCut;
  };
  const Case cases[] = {
      {Qt::Key_Up, Qt::ShiftModifier, 0x2026},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0x605A},
      {Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier, 0x08 | scAlt | scShift},
      {Qt::Key_Backtab, Qt::ShiftModifier, 0x09 | scShift},
      {Qt::Key_Return, Qt::NoModifier, 0x0D},
      {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
      {Qt::Key_PageDown, Qt::ControlModifier, 0x22 | scCtrl},
      {Qt::Key_Insert, Qt::ShiftModifier, 0x2D | scShift},
      {Qt::Key_F1, Qt::NoModifier, 0x70},
      {Qt::Key_7, Qt::ControlModifier, 0x37 | scCtrl},
      // Keypad digits are not the bookmark keys.
      {Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier, 0},
      {Qt::Key_Eacute, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutOfKey(c.key, c.modifiers, 0, 0), c.shortCut) << std::hex << c.key;
  }
}

TEST(KeyMapping, TypedBytesGoThroughTheCodePage) {
  struct Case {
    QString text;
    Qt::KeyboardModifiers modifiers;
    std::string bytes;
  };
  const Case cases[] = {
      {"a", Qt::NoModifier, "a"},
      {" ", Qt::ShiftModifier, " "},
      {QString::fromUtf8("\xE2\x82\xAC"), Qt::NoModifier, "\x80"},  // the euro sign
      {QString::fromUtf8("\xC3\xA9"), Qt::NoModifier, "\xE9"},
      {QString::fromUtf8("\xE4\xB8\xAD"), Qt::NoModifier, ""},  // no byte for it
      {"\r", Qt::NoModifier, ""},
      {QString(QChar(127)), Qt::NoModifier, ""},
      {"\x1b", Qt::NoModifier, ""},
      {"3", Qt::ControlModifier, ""},
      {"x", Qt::AltModifier, ""},
  };
  const editor::TCodePage& western = *editor::TCodePage::Find(1252);
  for (const Case& c : cases) {
    EXPECT_EQ(TypedBytes(c.text, c.modifiers, western), c.bytes) << c.text.toStdString();
  }
  // The same keys in another code page give its bytes.
  const editor::TCodePage& cyrillic = *editor::TCodePage::Find(1251);
  EXPECT_EQ(TypedBytes(QString::fromUtf8("\xD0\x96\xD1\x91"), Qt::NoModifier, cyrillic),
            "\xC6\xB8");
  EXPECT_EQ(TypedBytes(QString::fromUtf8("\xD0\x96"), Qt::NoModifier, western), "");
  EXPECT_EQ(TypedBytes(QString::fromUtf8("\xC3\xA9"), Qt::NoModifier, cyrillic), "");
}

}  // namespace
}  // namespace tessary::app::testing
