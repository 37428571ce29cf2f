// Every menu item and toolbar element: name, caption, key, hint, place and the handler it fires.
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include "WindowFixture.h"
#include "app/FileDialogs.h"
#include "app/FileDrop.h"
#include "app/FindDialogs.h"
#include "app/ToolbarSep.h"
#include "editor/Keystrokes.h"

namespace tessary::app::testing {
namespace {

using MenuToolbarTest = WindowTest;

// One row of the expected menu table. name is matched against objectName and caption against the
// action text, including its & mnemonic. shortcut is parsed by QKeySequence, and hint is compared
// with the action's "hint" property. For a top-level menu only name and caption are used, and a
// caption of "-" marks a separator, whose other fields go unchecked.
struct MenuRow {
  const char* name;
  const char* caption;
  const char* shortcut;
  const char* hint;
};

// The menus in order, each menu's items in order ("-" marks a separator).
const std::vector<std::pair<MenuRow, std::vector<MenuRow>>> kMenus = {
    {{"FileMenu", "&File", "", ""},
     {{"FileNewItem", "&New", "Ctrl+N", "Create a new file"},
      {"FileOpenItem", "&Open...", "Ctrl+O", "Open an existing file"},
      {"FileSaveItem", "&Save", "Ctrl+S", "Save current file"},
      {"FileSaveAsItem", "Save &As...", "", "Save current file under a new name"},
      {"N1", "-", "", ""},
      {"FileExitItem", "E&xit", "Ctrl+Alt+X", "Exit this application"}}},
    {{"EditMenu", "&Edit", "", ""},
     {{"Find1", "Find", "Ctrl+F", ""},
      {"Findnext1", "Find next", "F3", ""},
      {"_", "-", "", ""},
      {"EditUndoItem", "&Undo", "Ctrl+Z", "Undo the last action"},
      {"redo1", "&Redo", "F4", "Redo the last action"},
      {"N2", "-", "", ""},
      {"EditCutItem", "Cu&t", "Ctrl+X", "Delete selected item"},
      {"EditCopyItem", "&Copy", "Ctrl+C", "Copy selected item to clipboard"},
      {"EditPasteItem", "&Paste", "Ctrl+V", "Paste contents of clipboard"},
      {"selectall1", "select all", "Ctrl+A", ""}}},
    {{"HelpMenu", "&F1", "", ""},
     {{"HelpContentsItem", "&Contents", "", "Display the help contents screen"},
      {"N3", "-", "", ""},
      {"HelpAboutItem", "&About...", "F1", "Show program information"}}},
};

// Walks kMenus and the menu bar together. The bar must hold exactly these menus and each menu
// exactly these items, both in this order, so an extra, missing or moved entry fails at its
// position.
TEST_F(MenuToolbarTest, MenusHoldEveryItemInOrder) {
  TForm1& window = MakeWindow();
  ASSERT_EQ(window.MainMenu, window.menuBar());
  EXPECT_EQ(window.MainMenu->objectName(), "MainMenu");
  const QList<QAction*> tops = window.MainMenu->actions();
  // The top-level count is asserted first so that indexing tops[m] below cannot run past the bar's
  // actions.
  ASSERT_EQ(tops.size(), qsizetype(kMenus.size()));
  for (std::size_t m = 0; m < kMenus.size(); ++m) {
    const auto& [top, items] = kMenus[m];
    SCOPED_TRACE(top.name);
    // Each top-level action must carry a submenu; a plain action placed in the bar would give
    // nullptr here and stop this menu's checks.
    QMenu* menu = tops[qsizetype(m)]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), top.name);
    EXPECT_EQ(menu->title(), top.caption);
    // No top-level item carries a key: every key belongs to exactly one element.
    EXPECT_TRUE(menu->menuAction()->shortcut().isEmpty());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const MenuRow& row = items[i];
      SCOPED_TRACE(row.name);
      QAction* action = actions[qsizetype(i)];
      EXPECT_EQ(action->objectName(), row.name);
      // findChild returns the first descendant with that name, so this holds only if no other
      // child of the window comes first under the same name.
      EXPECT_EQ(window.findChild<QAction*>(row.name), action);
      // Separators are identified by the "-" caption, and only their name and separator flag are
      // checked.
      if (std::string(row.caption) == "-") {
        EXPECT_TRUE(action->isSeparator());
        continue;
      }
      EXPECT_EQ(action->text(), row.caption);
      // QKeySequence("") is empty, so a row with an empty shortcut requires the item to have no
      // key at all.
      EXPECT_EQ(action->shortcut(), QKeySequence(row.shortcut));
      // A missing property gives an empty QVariant, whose toString() is "", so rows with an empty
      // hint pass whether or not the property is set.
      EXPECT_EQ(action->property("hint").toString(), row.hint);
      // Hints are kept, never shown.
      EXPECT_TRUE(action->statusTip().isEmpty());
    }
  }
}

// Each public member must be non-null, carry its own member name as objectName, and be the object
// findChild returns for that name.
TEST_F(MenuToolbarTest, PublicMembersAreTheNamedElements) {
  TForm1& window = MakeWindow();
  const std::pair<QObject*, const char*> members[] = {
      {window.text_, "text_"},
      {window.MainMenu, "MainMenu"},
      {window.FileMenu, "FileMenu"},
      {window.FileNewItem, "FileNewItem"},
      {window.FileOpenItem, "FileOpenItem"},
      {window.FileSaveItem, "FileSaveItem"},
      {window.FileSaveAsItem, "FileSaveAsItem"},
      {window.N1, "N1"},
      {window.FileExitItem, "FileExitItem"},
      {window.EditMenu, "EditMenu"},
      {window.EditUndoItem, "EditUndoItem"},
      {window.N2, "N2"},
      {window.EditCutItem, "EditCutItem"},
      {window.EditCopyItem, "EditCopyItem"},
      {window.EditPasteItem, "EditPasteItem"},
      {window.HelpMenu, "HelpMenu"},
      {window.HelpContentsItem, "HelpContentsItem"},
      {window.N3, "N3"},
      {window.HelpAboutItem, "HelpAboutItem"},
      {static_cast<QObject*>(window.OpenDialog1), "OpenDialog1"},
      {static_cast<QObject*>(window.SaveDialog1), "SaveDialog1"},
      {window.redo1, "redo1"},
      {static_cast<QObject*>(window.FindDialog1), "FindDialog1"},
      {static_cast<QObject*>(window.ReplaceDialog1), "ReplaceDialog1"},
      {static_cast<QObject*>(window.FileDropTarget1), "FileDropTarget1"},
      {window.selectall1, "selectall1"},
      {window.Find1, "Find1"},
      {window._, "_"},
      {window.Findnext1, "Findnext1"},
      {window.Dock971, "Dock971"},
      {window.Toolbar971, "Toolbar971"},
  };
  // ASSERT_NE ends the whole test at the first null member, so members after it go unchecked in
  // that run.
  for (const auto& [member, name] : members) {
    ASSERT_NE(member, nullptr) << name;
    EXPECT_EQ(member->objectName(), name);
    EXPECT_EQ(window.findChild<QObject*>(name), member) << name;
  }
}

// One expected toolbar element. offset is its x distance in pixels from openbutton's left edge.
struct ButtonRow {
  const char* name;
  int offset;
  const char* hint;  // nullptr for a separator
};

// The offsets follow from 23-pixel buttons and 7-pixel separators placed with no gaps. savebutton
// is at 0+23=23, the first separator at 46, and undobutton at 46+7=53. The same steps give 106
// after the second separator and 182 after the third.
const ButtonRow kToolbar[] = {
    {"openbutton", 0, ""},
    {"savebutton", 23, "save"},
    {"ToolbarSep971", 46, nullptr},
    {"undobutton", 53, ""},
    {"redobutton", 76, ""},
    {"ToolbarSep972", 99, nullptr},
    {"cut", 106, ""},
    {"copy", 129, ""},
    {"paste", 152, ""},
    {"ToolbarSep973", 175, nullptr},
    {"findbutton", 182, ""},
    {"replacebutton", 205, ""},
};

// The window is shown rather than just made, because child positions and sizes are only laid out
// once the toolbar is on screen.
TEST_F(MenuToolbarTest, ToolbarLaysOutButtonsAndSeparators) {
  TForm1& window = ShowWindow();
  QToolBar* bar = window.Toolbar971;
  EXPECT_EQ(bar->windowTitle(), "File");
  EXPECT_TRUE(bar->isMovable());
  EXPECT_TRUE(bar->isFloatable());
  EXPECT_EQ(bar->allowedAreas(), Qt::TopToolBarArea);
  EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);
  // The toolbar's own show/hide action is both invisible and disabled.
  EXPECT_FALSE(bar->toggleViewAction()->isVisible());
  EXPECT_FALSE(bar->toggleViewAction()->isEnabled());

  QWidget* first = window.findChild<QWidget*>("openbutton");
  ASSERT_NE(first, nullptr);
  for (const ButtonRow& row : kToolbar) {
    SCOPED_TRACE(row.name);
    QWidget* element = window.findChild<QWidget*>(row.name);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->parentWidget(), bar);
    // Positions are measured relative to the first button rather than absolutely, so the bar's
    // margins and drag handle do not enter the numbers.
    EXPECT_EQ(element->x() - first->x(), row.offset);
    EXPECT_EQ(element->y(), first->y());
    // With NoFocus, clicking a toolbar element does not take the keyboard focus.
    EXPECT_EQ(element->focusPolicy(), Qt::NoFocus);
    if (!row.hint) {
      EXPECT_NE(qobject_cast<TToolbarSep*>(element), nullptr);
      EXPECT_EQ(element->width(), 7);
      continue;
    }
    auto* button = qobject_cast<QToolButton*>(element);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(23, 22));
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    // A non-null icon can still have no image to paint; rendering a 16x16 pixmap checks that a
    // picture actually loads.
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull());
    EXPECT_EQ(button->property("hint").toString(), row.hint);
  }
}

// Which handler an element runs, seen through what it does to the editor.
TEST_F(MenuToolbarTest, EditingElementsRunTheirCommands) {
  TForm1& window = ShowWindow();
  auto reset = [&] {
    Model().SetText("[abc def\r\n");
    Model().ClearUndo();
    Model().SetSelection({2, 1}, {5, 1});
  };
  struct Case {
    const char* what;
    std::function<void()> fire;
    const char* lines;
  };
  // Both copy cases copy "abc". For the buttons, the caret at column 9 sits just past "def" on the
  // 8-character line, so the paste gives "[abc defabc". For the items, the caret at column 1 puts
  // "abc" before the "[".
  const Case cases[] = {
      {"cut button", [&] { window.cut->click(); }, "[ def"},
      {"cut item", [&] { window.EditCutItem->trigger(); }, "[ def"},
      {"copy then paste buttons",
       [&] {
         window.copy->click();
         Model().SetCaretXY({9, 1});
         window.paste->click();
       },
       "[abc defabc"},
      {"copy then paste items",
       [&] {
         window.EditCopyItem->trigger();
         Model().SetCaretXY({1, 1});
         window.EditPasteItem->trigger();
       },
       "abc[abc def"},
      {"undo button", [&] { window.cut->click(), window.undobutton->click(); }, "[abc def"},
      {"undo item", [&] { window.cut->click(), window.EditUndoItem->trigger(); }, "[abc def"},
      {"redo button",
       [&] { window.cut->click(), window.undobutton->click(), window.redobutton->click(); },
       "[ def"},
      {"redo item",
       [&] { window.cut->click(), window.undobutton->click(), window.redo1->trigger(); }, "[ def"},
  };
  // Each case is run in turn from the reset state, and Lines() must then show the expected text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    c.fire();
    EXPECT_EQ(Lines(), c.lines);
  }
  reset();
  // The whole text is selected without the trailing line break, and the focus must stay in the
  // editor after the menu item.
  window.selectall1->trigger();
  EXPECT_EQ(Model().SelText(), "[abc def");
  EXPECT_EQ(QApplication::focusWidget(), window.text_);
}

// Exit must hide the window without any message box being recorded in boxes_.
TEST_F(MenuToolbarTest, ExitClosesTheWindowLikeItsCloseControl) {
  TForm1& window = ShowWindow();
  ASSERT_TRUE(window.isVisible());
  window.FileExitItem->trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(boxes_.empty());
}

// The Contents item must record one box named "KeyReference". Its text must pair each listed key
// with its action on a single line, contain the section headings, and include every line of the
// editor's generated key reference.
TEST_F(MenuToolbarTest, ContentsShowsTheKeysInTheUsersWords) {
  TForm1& window = ShowWindow();
  window.HelpContentsItem->trigger();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].objectName, "KeyReference");
  EXPECT_EQ(boxes_[0].title, "Tessary");
  const QString text = TForm1::KeyReferenceText();
  struct Entry {
    const char* keys;
    const char* action;
  };
  const Entry entries[] = {
      {"F4, Alt+Shift+Backspace", "redo"},
      {"Ctrl+Shift+Z", "redo"},
      {"Tab / Shift+Tab", "change nothing"},
      {"Escape", "close this window"},
      {"Ctrl+Shift+0...9", "set bookmark 0-9"},
      {"Ctrl+0...9", "go to bookmark 0-9"},
      {"F3", "find next"},
      {"Ctrl+Alt+X", "exit"},
      {"Ctrl+Shift+N / L / C", "select normally / by whole lines / by columns"},
  };
  for (const Entry& entry : entries) {
    // The key and its action on one line.
    bool found = false;
    for (const QString& line : text.split('\n')) {
      // found accumulates over all lines. The keys must begin a line after trimming, while the
      // action may stand anywhere on that same line.
      found |= line.trimmed().startsWith(entry.keys) && line.contains(entry.action);
    }
    EXPECT_TRUE(found) << entry.keys;
  }
  // Each heading is wrapped in line breaks, so it must stand on a line of its own and cannot be
  // the very first or last line of the text.
  for (const char* group : {"\nFiles\n", "\nMoving the caret\n", "\nBookmarks\n"}) {
    EXPECT_TRUE(text.contains(group)) << group;
  }
  // The dialog shows the reference made from the key tables, every line of it.
  const QString reference =
      QString::fromStdString(editor::KeyReferenceText(editor::KeyReference()));
  // Every non-empty line of the generated reference must appear as a whole line of the dialog
  // text; blank lines are skipped and need not match.
  for (const QString& line : reference.split('\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(text.split('\n').contains(line)) << line.toStdString();
  // No internal command name reaches the user.
  EXPECT_FALSE(text.contains(QRegularExpression("\\bec[A-Z]"))) << text.toStdString();
}

// The modal hook stands in for running the dialog. It shows the dialog, measures it, scrolls the
// text to the end, presses Escape and returns the dialog's result. The captured values are checked
// after trigger() returns.
TEST_F(MenuToolbarTest, ContentsShowsEveryLineAndClosesWithEscape) {
  TForm1& window = ShowWindow();
  QRect shown, screen;
  // The starting values fail the later checks, so a hook that never runs, or finds no text view,
  // cannot pass.
  int horizontalRange = -1;
  bool lastLineReachable = false, closedByEscape = false;
  SetModalHook([&](QDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shown = dialog.frameGeometry();
    screen = dialog.screen()->availableGeometry();
    auto* view = dialog.findChild<QPlainTextEdit*>();
    EXPECT_NE(view, nullptr);
    if (!view) return int(QDialog::Rejected);
    horizontalRange = view->horizontalScrollBar()->maximum();
    // Scrolled to the end, the last line of text stands in the view.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // With a trailing line break the last block is empty. For example, "a\nb\n" gives 3 blocks,
    // and the last line with text is block 1, that is 3-2.
    const int lastLine = view->document()->blockCount() - 2;  // the text ends with a line break
    // A point 4 pixels in from the left and 2 pixels above the viewport's bottom edge lies inside
    // the lowest visible row.
    const QPoint bottom(4, view->viewport()->height() - 2);
    lastLineReachable = view->cursorForPosition(bottom).blockNumber() >= lastLine;
    QTest::keyClick(view, Qt::Key_Escape);
    // Escape counts only if the dialog is both hidden and finished with Rejected.
    closedByEscape = !dialog.isVisible() && dialog.result() == QDialog::Rejected;
    return dialog.result();
  });
  window.HelpContentsItem->trigger();
  EXPECT_TRUE(screen.contains(shown)) << "dialog " << shown.width() << "x" << shown.height();
  // A horizontal scroll range of 0 means every line fits the view's width.
  EXPECT_EQ(horizontalRange, 0);
  EXPECT_TRUE(lastLineReachable);
  EXPECT_TRUE(closedByEscape);
}

// The hook records the About dialog's frame and its screen's available area, hides the dialog and
// reports Accepted, so trigger() returns at once.
TEST_F(MenuToolbarTest, AboutBoxStandsInTheMiddleOfTheScreen) {
  TForm1& window = ShowWindow();
  QRect shown, screen;
  SetModalHook([&](QDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    shown = dialog.frameGeometry();
    screen = dialog.screen()->availableGeometry();
    dialog.hide();
    return int(QDialog::Accepted);
  });
  window.HelpAboutItem->trigger();
  ASSERT_TRUE(shown.isValid());
  // Sized to its text: wider than a bare button row, and centred with that size.
  EXPECT_GT(shown.width(), 200);
  // A tolerance of 1 pixel allows for integer rounding when the centre is computed from odd sizes.
  EXPECT_NEAR(shown.center().x(), screen.center().x(), 1);
  EXPECT_NEAR(shown.center().y(), screen.center().y(), 1);
}

// The window icon is compared pixel by pixel at 32x32 against the image packaged in the resources.
TEST_F(MenuToolbarTest, WindowCarriesTheProgramsIconAndDesktopName) {
  TForm1& window = ShowWindow();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "tessary");
  const QIcon icon = window.windowIcon();
  ASSERT_FALSE(icon.isNull());
#ifdef Q_OS_WIN
  // Qt for Windows is built without SVG: the picture is packed as PNG files, one per size.
  const QImage packaged = QIcon(":/identity/tessary-32.png").pixmap(32, 32).toImage();
#else
  const QImage packaged = QIcon(":/identity/tessary.svg").pixmap(32, 32).toImage();
#endif
  ASSERT_FALSE(packaged.isNull());
  EXPECT_EQ(icon.pixmap(32, 32).toImage(), packaged);
}

TEST_F(MenuToolbarTest, AboutBox) {
  TForm1& window = ShowWindow();
  window.HelpAboutItem->trigger();
  ASSERT_EQ(boxes_.size(), 1u);
  const TShownBox& box = boxes_[0];
  EXPECT_TRUE(box.isMessageBox);
  EXPECT_EQ(box.title, "Tessary");
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QStringList{"OK"});
  EXPECT_TRUE(box.defaultIsEscape);
  const QStringList lines = box.text.split('\n');
  // Exactly three lines means the text holds exactly two line breaks, with the middle line empty.
  // The outer lines must be non-empty, all lowercase and free of a closing period, and the first
  // must contain '@'.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].isEmpty());
  for (const QString& line : {lines[0], lines[2]}) {
    EXPECT_FALSE(line.isEmpty());
    EXPECT_EQ(line, line.toLower());
    EXPECT_FALSE(line.endsWith('.'));
  }
  EXPECT_TRUE(lines[0].contains('@'));
}

}  // namespace
}  // namespace tessary::app::testing
