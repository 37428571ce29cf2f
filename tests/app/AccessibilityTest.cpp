// What a screen reader gets from the window: the editor's text, caret and selection as offsets
// over its lines joined by "\n", the events while the user types and undoes, the document's name,
// and names for the toolbar's picture buttons.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QToolButton>
#include <vector>

#include "SynMemoAccessible.h"
#include "WindowFixture.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

struct TEventSeen {
  QAccessible::Event type = QAccessible::InvalidEvent;
  int position = -1;  // insert / remove / update position, or the cursor position
  QString text;       // inserted or removed text
  int selectionStart = -1, selectionEnd = -1;
};

std::vector<TEventSeen>& Seen() {
  static std::vector<TEventSeen> seen;
  return seen;
}

void Record(QAccessibleEvent* event) {
  TEventSeen seen;
  seen.type = event->type();
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
      seen.position = insert->changePosition();
      seen.text = insert->textInserted();
      break;
    }
    case QAccessible::TextRemoved: {
      auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
      seen.position = remove->changePosition();
      seen.text = remove->textRemoved();
      break;
    }
    case QAccessible::TextUpdated: {
      auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
      seen.position = update->changePosition();
      seen.text = update->textInserted();
      break;
    }
    case QAccessible::TextCaretMoved:
      seen.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
      break;
    case QAccessible::TextSelectionChanged: {
      auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
      seen.selectionStart = selection->selectionStart();
      seen.selectionEnd = selection->selectionEnd();
      break;
    }
    default:
      return;
  }
  Seen().push_back(seen);
}

class AccessibilityTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    wasActive_ = QAccessible::isActive();
    previousHandler_ = QAccessible::installUpdateHandler(Record);
    // As if a screen reader had started: without it Qt sends no event at all.
    platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform_, nullptr);
    platform_->setActive(true);
    Seen().clear();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(previousHandler_);
    if (platform_) platform_->setActive(wasActive_);
    WindowTest::TearDown();
  }

  QAccessibleInterface* Editor() { return QAccessible::queryAccessibleInterface(window_->text_); }
  QAccessibleTextInterface* Text() { return Editor()->textInterface(); }

  // Shows the window with an assistive tool looking at the editor, as a screen reader would.
  TForm1& ShowWatched() {
    TForm1& window = ShowWindow();
    EXPECT_NE(Editor(), nullptr);
    return window;
  }

  // The events of one type seen since the last Clear.
  std::vector<TEventSeen> Of(QAccessible::Event type) {
    std::vector<TEventSeen> found;
    for (const TEventSeen& seen : Seen())
      if (seen.type == type) found.push_back(seen);
    return found;
  }

  bool wasActive_ = false;
  QPlatformAccessibility* platform_ = nullptr;
  QAccessible::UpdateHandler previousHandler_ = nullptr;
};

TEST_F(AccessibilityTest, TheEditorOffersItsTextCaretAndSelection) {
  ShowWindow();
  QAccessibleInterface* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->role(), QAccessible::EditableText);
  EXPECT_TRUE(editor->state().editable);
  EXPECT_TRUE(editor->state().multiLine);
  ASSERT_NE(editor->textInterface(), nullptr);
  ASSERT_NE(editor->editableTextInterface(), nullptr);

  Model().SetText("[ab\tc\r\ndef\r\n\xE9t\xE9\r\n");
  QAccessibleTextInterface* text = Text();
  // Lines joined by "\n", bytes through the code page, tabs as they are.
  EXPECT_EQ(editor->text(QAccessible::Value), QString::fromUtf8("[ab\tc\ndef\n\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(text->characterCount(), 13);
  EXPECT_EQ(text->text(6, 9), "def");

  struct Case {
    TBufferCoord caret;
    int offset;
  };
  const Case cases[] = {
      {{1, 1}, 0}, {{5, 1}, 4},  {{6, 1}, 5},  {{1, 2}, 6},
      {{4, 2}, 9}, {{4, 3}, 13}, {{30, 2}, 9},  // beyond the end of its line: the line's end
  };
  for (const Case& c : cases) {
    Model().SetCaretXY(c.caret);
    EXPECT_EQ(text->cursorPosition(), c.offset) << c.caret.Char << "," << c.caret.Line;
  }
  text->setCursorPosition(7);
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{2, 2}));

  EXPECT_EQ(text->selectionCount(), 0);
  Model().SetSelection({3, 1}, {2, 2});
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 7);
  text->setSelection(0, 6, 13);
  EXPECT_EQ(Model().SelText(), "def\r\n\xE9t\xE9");
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(AccessibilityTest, TextByCharacterWordAndLine) {
  ShowWindow();
  Model().SetText("[one two\r\nthree four\r\nfive\r\n");
  QAccessibleTextInterface* text = Text();
  struct Case {
    const char* what;
    QAccessible::TextBoundaryType boundary;
    int offset;
    const char* at;
    const char* before;
    const char* after;
  };
  // "[one two" 0-8, "three four" 9-19, "five" 20-23.
  const Case cases[] = {
      {"character", QAccessible::CharBoundary, 10, "h", "t", "r"},
      // Words as Qt's boundary finder cuts them: the blank between two words is a piece too.
      {"word", QAccessible::WordBoundary, 16, "four", " ", "\n"},
      {"line", QAccessible::LineBoundary, 12, "three four\n", "[one two\n", "five"},
  };
  for (const Case& c : cases) {
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(c.offset, c.boundary, &start, &end), c.at) << c.what;
    EXPECT_EQ(text->text(start, end), c.at) << c.what;
    EXPECT_EQ(text->textBeforeOffset(c.offset, c.boundary, &start, &end), c.before) << c.what;
    EXPECT_EQ(text->textAfterOffset(c.offset, c.boundary, &start, &end), c.after) << c.what;
  }
}

TEST_F(AccessibilityTest, CharacterRectanglesAndPointsMeet) {
  ShowWindow();
  Model().SetText("[a\tb\r\nsecond\r\n");
  QAccessibleTextInterface* text = Text();
  TSynMemo& memo = *window_->text_;
  for (int offset : {0, 3, 7, 10}) {
    const QRect cell = text->characterRect(offset);
    ASSERT_FALSE(cell.isEmpty()) << offset;
    EXPECT_EQ(text->offsetAtPoint(cell.center()), offset) << offset;
  }
  // The b behind the tab stands in display column 9, the second line's "c" in column 3.
  const QPoint b = memo.viewport()->mapToGlobal(memo.PointOf({4, 1}).toPoint());
  EXPECT_NEAR(text->characterRect(3).left(), b.x(), 1);
  const QPoint c = memo.viewport()->mapToGlobal(memo.PointOf({3, 2}).toPoint());
  EXPECT_NEAR(text->characterRect(7).left(), c.x(), 1);
  EXPECT_EQ(text->characterRect(7).top(), c.y());
  // Outside the text area there is no character.
  EXPECT_EQ(text->offsetAtPoint(memo.viewport()->mapToGlobal(QPoint(-20, -20))), -1);
}

TEST_F(AccessibilityTest, TypingAndUndoingSendTextAndCaretEvents) {
  ShowWatched();
  Model().SetText("[abc\r\ndef\r\n");
  Model().SetCaretXY({3, 2});
  Seen().clear();

  Type("x");
  std::vector<TEventSeen> inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, 7);
  EXPECT_EQ(inserted[0].text, "x");
  ASSERT_FALSE(Of(QAccessible::TextCaretMoved).empty());
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, 8);

  Seen().clear();
  Key(Qt::Key_Return);
  inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, 8);
  EXPECT_EQ(inserted[0].text, "\n");
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, 9);

  Seen().clear();
  Key(Qt::Key_Backspace);
  std::vector<TEventSeen> removed = Of(QAccessible::TextRemoved);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].position, 8);
  EXPECT_EQ(removed[0].text, "\n");

  Seen().clear();
  Key(Qt::Key_Z, Qt::ControlModifier);  // the line break comes back
  Key(Qt::Key_Z, Qt::ControlModifier);  // and goes
  Key(Qt::Key_Z, Qt::ControlModifier);  // the x goes
  EXPECT_EQ(Lines(), "[abc|def");
  inserted = Of(QAccessible::TextInserted);
  removed = Of(QAccessible::TextRemoved);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].text, "\n");
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].text, "\n");
  EXPECT_EQ(removed[1].position, 7);
  EXPECT_EQ(removed[1].text, "x");
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, Text()->cursorPosition());

  // A replaced selection: the old text removed, the new one inserted, at the same place.
  Model().SetSelection({2, 1}, {4, 1});
  Seen().clear();
  Type("Z");
  removed = Of(QAccessible::TextRemoved);
  inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(removed.size(), 1u);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(removed[0].position, 1);
  EXPECT_EQ(removed[0].text, "ab");
  EXPECT_EQ(inserted[0].position, 1);
  EXPECT_EQ(inserted[0].text, "Z");
}

TEST_F(AccessibilityTest, SelectingSendsSelectionEvents) {
  ShowWatched();
  Model().SetText("[abc\r\ndef\r\n");
  Model().SetCaretXY({2, 1});
  Seen().clear();
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  const std::vector<TEventSeen> selected = Of(QAccessible::TextSelectionChanged);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].selectionStart, 1);
  EXPECT_EQ(selected[0].selectionEnd, 2);
  EXPECT_EQ(selected[1].selectionStart, 1);
  EXPECT_EQ(selected[1].selectionEnd, 7);
  // Nothing was typed, so nothing was said to change in the text.
  EXPECT_TRUE(Of(QAccessible::TextInserted).empty());
  EXPECT_TRUE(Of(QAccessible::TextRemoved).empty());
}

TEST_F(AccessibilityTest, AssistiveToolsCanEditTheText) {
  ShowWindow();
  Model().SetText("[abc\r\ndef\r\n");
  QAccessibleEditableTextInterface* edit = Editor()->editableTextInterface();
  edit->insertText(4, "1\n2");
  EXPECT_EQ(Lines(), "[abc1|2|def");
  edit->deleteText(0, 1);
  EXPECT_EQ(Lines(), "abc1|2|def");
  edit->replaceText(7, 9, "D");
  EXPECT_EQ(Lines(), "abc1|2|Df");
  EXPECT_TRUE(Model().Document().CanUndo());
  // Editing does not change the user's selection mode.
  Model().SetSelectionMode(editor::smColumn);
  edit->insertText(0, "[");
  EXPECT_EQ(Model().SelectionMode(), editor::smColumn);
  EXPECT_EQ(Lines(), "[abc1|2|Df");
}

TEST_F(AccessibilityTest, ALongDocumentIsOfferedWhole) {
  ShowWatched();
  constexpr int kLines = 20000;
  std::string text = "[";
  std::vector<int> starts;  // each line's offset, counted here
  int offset = 0;
  for (int i = 1; i <= kLines; ++i) {
    const std::string line = (i == 1 ? "[" : "") + std::string("line ") + std::to_string(i);
    starts.push_back(offset);
    offset += int(line.size()) + 1;
    text += "line " + std::to_string(i) + "\r\n";
  }
  Model().SetText(text);
  QAccessibleTextInterface* access = Text();
  EXPECT_EQ(access->characterCount(), offset - 1);

  // Any line, read by its offset from the start of the document.
  for (int line : {1, 2, 9999, kLines}) {
    const QString expected = (line == 1 ? QString("[") : QString()) + QString("line %1").arg(line);
    const int at = starts[std::size_t(line - 1)];
    EXPECT_EQ(access->text(at, at + int(expected.size())), expected) << line;
    int start = -1, end = -1;
    const QString withBreak = line == kLines ? expected : expected + "\n";
    EXPECT_EQ(access->textAtOffset(at + 2, QAccessible::LineBoundary, &start, &end), withBreak);
    EXPECT_EQ(start, at);
  }

  // The caret moving far does not change the text: a move is told as a move.
  Seen().clear();
  Model().SetCaretXY({1, 15007});
  EXPECT_TRUE(Of(QAccessible::TextUpdated).empty());
  EXPECT_TRUE(Of(QAccessible::TextInserted).empty());
  const int caret = access->cursorPosition();
  EXPECT_EQ(caret, starts[15006]);

  // Typing there reports at the document's offsets.
  Seen().clear();
  Type("x");
  const std::vector<TEventSeen> inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, caret);
  EXPECT_EQ(access->text(caret, caret + 2), "xl");
  EXPECT_EQ(access->characterCount(), offset);
}

TEST_F(AccessibilityTest, AColumnBlockIsOneSelectionALine) {
  ShowWatched();
  Model().SetText("[abcdef\r\nab\r\n\tabcdef\r\n");
  Model().SetSelectionMode(editor::smColumn);
  // Display columns 2 to 10 on three lines: "abcdef", a line too short, and a line whose tab
  // covers columns 1 to 8.
  Model().SetSelection({2, 1}, {3, 3});
  QAccessibleTextInterface* text = Text();
  ASSERT_EQ(text->selectionCount(), 3);
  struct Case {
    int index, start, end;
  };
  // "[abcdef" 0-7, "ab" 8-10, "\tabcdef" 11-18.
  // The tab the block begins inside is taken in whole.
  const Case cases[] = {{0, 1, 7}, {1, 9, 10}, {2, 11, 13}};
  for (const Case& c : cases) {
    int start = -1, end = -1;
    text->selection(c.index, &start, &end);
    EXPECT_EQ(start, c.start) << c.index;
    EXPECT_EQ(end, c.end) << c.index;
  }
  int start = -1, end = -1;
  text->selection(3, &start, &end);
  EXPECT_EQ(start, end);

  // A stream selection stays one, however many lines it covers.
  Model().SetSelectionMode(editor::smNormal);
  Model().SetSelection({2, 1}, {4, 3});
  EXPECT_EQ(text->selectionCount(), 1);
}

TEST_F(AccessibilityTest, TheCaretPastALinesEndShowsItsColumnInItsRectangle) {
  ShowWindow();
  Model().SetText("[ab\r\nsecond\r\n");
  QAccessibleTextInterface* text = Text();
  TSynMemo& memo = *window_->text_;
  const QRect end = text->characterRect(3);  // the break after "[ab"
  for (int column : {4, 9, 20}) {
    Model().SetCaretXY({column, 1});
    // The same offset for every column past the end, each at its own place on the screen.
    EXPECT_EQ(text->cursorPosition(), 3) << column;
    const QPoint corner = memo.viewport()->mapToGlobal(memo.PointOf({column, 1}).toPoint());
    EXPECT_NEAR(text->characterRect(3).left(), corner.x(), 1) << column;
    EXPECT_EQ(text->characterRect(3).top(), end.top()) << column;
  }
  // Another offset is where its character is, whatever the caret does.
  EXPECT_EQ(text->characterRect(4).top(), end.top() + memo.LineHeight());
}

TEST_F(AccessibilityTest, TheEditorIsDescribedByTheDocumentsName) {
  TForm1& window = ShowWindow();
  EXPECT_EQ(Editor()->text(QAccessible::Description), "unsaved text");
  const QString path = WriteFxt("named.fxt", "[one\r\n");
  window.LoadFxtFile(path);
  EXPECT_EQ(Editor()->text(QAccessible::Description), path);
  window.FileNewItemClick(nullptr);
  EXPECT_EQ(Editor()->text(QAccessible::Description), "unsaved text");
}

TEST_F(AccessibilityTest, ToolbarButtonsHaveSpokenNames) {
  TForm1& window = ShowWindow();
  const std::pair<QToolButton*, const char*> buttons[] = {
      {window.openbutton, "Open"}, {window.savebutton, "Save"}, {window.undobutton, "Undo"},
      {window.redobutton, "Redo"}, {window.cut, "Cut"},         {window.copy, "Copy"},
      {window.paste, "Paste"},     {window.findbutton, "Find"}, {window.replacebutton, "Replace"},
  };
  for (const auto& [button, name] : buttons) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr) << name;
    EXPECT_EQ(access->text(QAccessible::Name), name);
    // Named without a tooltip: the window shows none.
    EXPECT_TRUE(button->toolTip().isEmpty()) << name;
  }
}

}  // namespace
}  // namespace tessary::app::testing
