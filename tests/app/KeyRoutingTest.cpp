// Keys: the menu's shortcuts first, Tab and Shift+Tab as focus keys, then the key table, then
// typing; and the conversion of Qt key events to the table's shortcuts.
#include <QSignalSpy>
#include <optional>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/KeyMapping.h"
#include "editor/Keystrokes.h"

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

// A key as Windows sends it: AltGr as Ctrl+Alt, the key code of the character the layout gives.
void SendKey(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QTest::sendKeyEvent(QTest::Click, window, Qt::Key(key), text, modifiers);
}

TEST_F(KeyRoutingTest, AltGrTypesTheLayoutsCharactersWhereWindowsReportsItAsCtrlAlt) {
  TForm1& window = ShowWindow();
  const Qt::KeyboardModifiers altGr = Qt::ControlModifier | Qt::AltModifier;
  QSignalSpy exited(window.FileExitItem, &QAction::triggered);
  QSignalSpy undone(window.EditUndoItem, &QAction::triggered);
  // German: a @ { [ ] } \ € ~ |, each but the first with AltGr.
  Model().SetCodePage(*editor::TCodePage::Find(1252));
  Model().SetText("");
  SendKey(window.windowHandle(), Qt::Key_A, Qt::NoModifier, "a");
  const struct {
    int key;
    const char* text;
  } german[] = {{Qt::Key_At, "@"},           {Qt::Key_BraceLeft, "{"},  {Qt::Key_BracketLeft, "["},
                {Qt::Key_BracketRight, "]"}, {Qt::Key_BraceRight, "}"}, {Qt::Key_Backslash, "\\"},
                {0x20AC, "\u20AC"},          {Qt::Key_AsciiTilde, "~"}, {Qt::Key_Bar, "|"}};
  for (const auto& k : german)
    SendKey(window.windowHandle(), k.key, altGr, QString::fromUtf8(k.text));
  EXPECT_EQ(Lines(), "a@{[]}\\\x80~|");

  // Polish: a ą e ę z ż @, and ź, which is AltGr+X: a character, not Ctrl+Alt+X.
  Model().SetCodePage(*editor::TCodePage::Find(1250));
  Model().SetText("");
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } polish[] = {{Qt::Key_A, Qt::NoModifier, "a"},
                {0x104, altGr, "\u0105"},
                {Qt::Key_E, Qt::NoModifier, "e"},
                {0x118, altGr, "\u0119"},
                {Qt::Key_Z, Qt::NoModifier, "z"},
                {0x17B, altGr, "\u017C"},
                {Qt::Key_At, altGr, "@"},
                {0x179, altGr, "\u017A"},
                {0x104, altGr | Qt::ShiftModifier, "\u0104"}};
  for (const auto& k : polish)
    SendKey(window.windowHandle(), k.key, k.modifiers, QString::fromUtf8(k.text));
  EXPECT_EQ(Lines(),
            "a\xB9"
            "e\xEAz\xBF@\x9F\xA5");
  EXPECT_EQ(exited.count(), 0);
  EXPECT_TRUE(window.isVisible());

  // A real Ctrl still types nothing, and Ctrl+Alt with a key's own letter or digit neither
  // types nor reaches a bookmark.
  Key(Qt::Key_Q, Qt::ControlModifier);
  Key(Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
  Key(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Lines(),
            "a\xB9"
            "e\xEAz\xBF@\x9F\xA5");
  // The Ctrl and Alt keys of the menu and the key table still act.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(undone.count(), 1);
  Key(Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
  Key(Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(Lines(), "");
  Key(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(exited.count(), 1);
  Model().SetCodePage(*editor::TCodePage::Find(1252));
}

TEST_F(KeyRoutingTest, AKeyWithoutAKeyCodeIsClaimedBeforeTheShortcutMap) {
  // Wine reports the third-level shift its AltGr characters are typed with as a key Qt cannot
  // name (key code 0), which Windows' key mapper offers the shortcut map as the start of every
  // shortcut; the map would then swallow the next key, the character. Claimed, it goes on as a
  // key that types nothing, and the character after it is typed.
  TForm1& window = ShowWindow();
  Model().SetText("");
  for (QObject* receiver :
       {static_cast<QObject*>(window.windowHandle()), static_cast<QObject*>(window.text_)}) {
    QKeyEvent override(QEvent::ShortcutOverride, 0, Qt::NoModifier, 0x60, 0xDF, 0);
    override.ignore();
    QApplication::sendEvent(receiver, &override);
    EXPECT_TRUE(override.isAccepted());
  }
  QTest::sendKeyEvent(QTest::Press, window.windowHandle(), Qt::Key(0), QString(), Qt::NoModifier);
  SendKey(window.windowHandle(), Qt::Key_At, Qt::NoModifier, "@");
  QTest::sendKeyEvent(QTest::Release, window.windowHandle(), Qt::Key(0), QString(), Qt::NoModifier);
  EXPECT_EQ(Lines(), "@");
  // Keys with a code still go to the menu first.
  QKeyEvent ctrlZ(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  ctrlZ.ignore();
  QApplication::sendEvent(window.text_, &ctrlZ);
  EXPECT_FALSE(ctrlZ.isAccepted());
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

TEST(KeyMapping, TypedCharactersGoThroughTheCodePage) {
  using TChars = std::optional<std::vector<std::string>>;
  struct Case {
    QString text;
    int page;
    TChars characters;
  };
  const Case cases[] = {
      {"a", 1252, TChars({"a"})},
      {" ", 1252, TChars({" "})},
      {QString::fromUtf8("\u20AC"), 1252, TChars({"\x80"})},  // the euro sign
      {QString::fromUtf8("\u00E9"), 1252, TChars({"\xE9"})},
      {QString::fromUtf8("\u0416\u0451"), 1251, TChars({"\xC6", "\xB8"})},
      // A Vietnamese letter is one character of two bytes.
      {QString::fromUtf8("\u1EC7"), 1258, TChars({"\xEA\xF2"})},
      // Control characters type nothing; the rest still does.
      {"\r", 1252, TChars(std::vector<std::string>{})},
      {QString(QChar(127)) + "\x1b" + "b", 1252, TChars({"b"})},
      // One character the code page lacks refuses the whole text.
      {QString::fromUtf8("\u4E2D"), 1252, std::nullopt},
      {QString::fromUtf8("a\u0416"), 1252, std::nullopt},
      {QString::fromUtf8("\u00E9"), 1251, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypedCharacters(c.text, *editor::TCodePage::Find(c.page)), c.characters)
        << c.text.toStdString() << " in " << c.page;
  }
}

TEST(KeyMapping, QtsStandInCapitalIsNotTyped) {
  // Qt for Windows gives a letter key its capital when the system produced no character.
  constexpr std::uint32_t kCapsLock = 0x100;
  const struct {
    QString text;
    Qt::KeyboardModifiers modifiers;
    std::uint32_t virtualKey, nativeModifiers;
    bool standIn;
  } cases[] = {
      {"A", Qt::NoModifier, 'A', 0, true},           // no character came for the key
      {"a", Qt::NoModifier, 'A', 0, false},          // the key's own letter
      {"A", Qt::ShiftModifier, 'A', 0, false},       // a capital with Shift
      {"A", Qt::NoModifier, 'A', kCapsLock, false},  // and with Caps Lock
      {QString::fromUtf8("\u0105"), Qt::NoModifier, 'A', 0, false},  // ą from AltGr
      {"1", Qt::NoModifier, '1', 0, false},                          // digits are what they are
      {"A", Qt::NoModifier, 0, 0, false},                            // no native codes (offscreen)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStandInLetter(c.text, c.modifiers, c.virtualKey, c.nativeModifiers), c.standIn)
        << c.text.toStdString() << " vk " << c.virtualKey;
  }
}

TEST(KeyMapping, AltGrCharactersAreToldFromCtrlAltChords) {
  // Windows reports AltGr as Ctrl+Alt with the character the layout puts on that level; a key
  // with nothing there gives its own letter or digit, and that is a chord.
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool altGr;
  };
  const Case cases[] = {
      // German: AltGr+8, 7, Q, E, +, ß; Polish: AltGr+A, AltGr+Shift+A, AltGr+X.
      {Qt::Key_BracketLeft, ctrlAlt, "[", true},
      {Qt::Key_BraceLeft, ctrlAlt, "{", true},
      {Qt::Key_At, ctrlAlt, "@", true},
      {0x20AC, ctrlAlt, QString::fromUtf8("\u20AC"), true},
      {Qt::Key_AsciiTilde, ctrlAlt, "~", true},
      {Qt::Key_Backslash, ctrlAlt, "\\", true},
      {0x104, ctrlAlt, QString::fromUtf8("\u0105"), true},
      {0x104, ctrlAlt | Qt::ShiftModifier, QString::fromUtf8("\u0104"), true},
      {0x179, ctrlAlt, QString::fromUtf8("\u017A"), true},
      // Chords: the key's own character, a control character, no text, Ctrl or Alt alone,
      // the Windows key with them.
      {Qt::Key_X, ctrlAlt, "x", false},
      {Qt::Key_X, ctrlAlt, "X", false},
      {Qt::Key_3, ctrlAlt, "3", false},
      {Qt::Key_Space, ctrlAlt, " ", false},
      {Qt::Key_A, ctrlAlt, "\x01", false},
      {Qt::Key_Backspace, ctrlAlt, "\b", false},
      {Qt::Key_F4, ctrlAlt, "", false},
      {Qt::Key_BracketLeft, Qt::ControlModifier, "[", false},
      {Qt::Key_BracketLeft, Qt::AltModifier, "[", false},
      {Qt::Key_At, ctrlAlt | Qt::MetaModifier, "@", false},
      {Qt::Key_BracketLeft, Qt::NoModifier, "[", false},
      {Qt::Key_BracketLeft, ctrlAlt, "[[", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAltGrCharacter(c.key, c.modifiers, c.text, 0), c.altGr)
        << c.text.toStdString() << " key 0x" << std::hex << c.key;
  }
}

}  // namespace
}  // namespace tessary::app::testing
