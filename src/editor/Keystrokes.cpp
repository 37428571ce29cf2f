// The key table's entries, the lookup by shortcut, the menu's keys, and the key reference built
// from them with its three renderings (help text, manual page, README).
#include "editor/Keystrokes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace tessary::editor {
namespace {

constexpr std::uint16_t Key(char ch, std::uint16_t modifiers = 0) {
  return ShortCut(static_cast<std::uint8_t>(ch), modifiers);
}

constexpr std::uint16_t kCtrlShift = scCtrl | scShift;

constexpr std::array<TKeyStroke, 79> MakeKeystrokes() {
  std::array<TKeyStroke, 79> t{{
      // Caret movement: plain, Shift, Ctrl, Ctrl+Shift.
      {ecUp, ShortCut(vk::Up)},
      {ecSelUp, ShortCut(vk::Up, scShift)},
      {ecScrollUp, ShortCut(vk::Up, scCtrl)},
      {ecDown, ShortCut(vk::Down)},
      {ecSelDown, ShortCut(vk::Down, scShift)},
      {ecScrollDown, ShortCut(vk::Down, scCtrl)},
      {ecLeft, ShortCut(vk::Left)},
      {ecSelLeft, ShortCut(vk::Left, scShift)},
      {ecWordLeft, ShortCut(vk::Left, scCtrl)},
      {ecSelWordLeft, ShortCut(vk::Left, kCtrlShift)},
      {ecRight, ShortCut(vk::Right)},
      {ecSelRight, ShortCut(vk::Right, scShift)},
      {ecWordRight, ShortCut(vk::Right, scCtrl)},
      {ecSelWordRight, ShortCut(vk::Right, kCtrlShift)},
      {ecPageUp, ShortCut(vk::Prior)},
      {ecSelPageUp, ShortCut(vk::Prior, scShift)},
      {ecPageTop, ShortCut(vk::Prior, scCtrl)},
      {ecSelPageTop, ShortCut(vk::Prior, kCtrlShift)},
      {ecPageDown, ShortCut(vk::Next)},
      {ecSelPageDown, ShortCut(vk::Next, scShift)},
      {ecPageBottom, ShortCut(vk::Next, scCtrl)},
      {ecSelPageBottom, ShortCut(vk::Next, kCtrlShift)},
      {ecLineStart, ShortCut(vk::Home)},
      {ecSelLineStart, ShortCut(vk::Home, scShift)},
      {ecEditorTop, ShortCut(vk::Home, scCtrl)},
      {ecSelEditorTop, ShortCut(vk::Home, kCtrlShift)},
      {ecLineEnd, ShortCut(vk::End)},
      {ecSelLineEnd, ShortCut(vk::End, scShift)},
      {ecEditorBottom, ShortCut(vk::End, scCtrl)},
      {ecSelEditorBottom, ShortCut(vk::End, kCtrlShift)},

      // Editing and other keys.
      {ecToggleMode, ShortCut(vk::Insert)},
      {ecCopy, ShortCut(vk::Insert, scCtrl)},
      {ecPaste, ShortCut(vk::Insert, scShift)},
      {ecDeleteChar, ShortCut(vk::Delete)},
      {ecCut, ShortCut(vk::Delete, scShift)},
      {ecDeleteLastChar, ShortCut(vk::Back)},
      {ecDeleteLastWord, ShortCut(vk::Back, scCtrl)},
      {ecUndo, ShortCut(vk::Back, scAlt)},
      {ecRedo, ShortCut(vk::Back, scAlt | scShift)},
      {ecLineBreak, ShortCut(vk::Return)},
      {ecTab, ShortCut(vk::Tab)},
      {ecShiftTab, ShortCut(vk::Tab, scShift)},
      {ecMatchBracket, Key('B', kCtrlShift)},
      {ecNormalSelect, Key('N', kCtrlShift)},
      {ecLineSelect, Key('L', kCtrlShift)},
      {ecSelectAll, Key('A', scCtrl)},
      {ecCopy, Key('C', scCtrl)},
      {ecLineBreak, Key('M', scCtrl)},
      {ecInsertLine, Key('N', scCtrl)},
      {ecDeleteWord, Key('T', scCtrl)},
      {ecPaste, Key('V', scCtrl)},
      {ecCut, Key('X', scCtrl)},
      {ecDeleteLine, Key('Y', scCtrl)},
      {ecUndo, Key('Z', scCtrl)},
      {ecRedo, Key('Z', kCtrlShift)},
      {ecDeleteEOL, Key('Y', kCtrlShift)},
      {ecBlockIndent, Key('I', kCtrlShift)},
      {ecBlockUnindent, Key('U', kCtrlShift)},
      {ecColumnSelect, Key('C', kCtrlShift)},
  }};
  // Bookmarks on the main keyboard's digits: Ctrl goes to one, Ctrl+Shift sets it.
  for (int n = 0; n < 10; ++n) {
    const auto digit = static_cast<std::uint8_t>(vk::Digit0 + n);
    t[59 + n] = {static_cast<TSynEditorCommand>(ecGotoMarker0 + n), ShortCut(digit, scCtrl)};
    t[69 + n] = {static_cast<TSynEditorCommand>(ecSetMarker0 + n), ShortCut(digit, kCtrlShift)};
  }
  return t;
}

constexpr bool ShortCutsDistinct(const std::array<TKeyStroke, 79>& t) {
  for (std::size_t a = 0; a < t.size(); ++a) {
    if (t[a].command == ecNone) return false;
    for (std::size_t b = a + 1; b < t.size(); ++b)
      if (t[a].shortCut == t[b].shortCut) return false;
  }
  return true;
}

constexpr auto kKeystrokes = MakeKeystrokes();
static_assert(ShortCutsDistinct(kKeystrokes), "a key would run two commands");

constexpr std::array<TMenuKey, 13> kMenuKeys{{
    {mcNew, Key('N', scCtrl), ecNone},
    {mcOpen, Key('O', scCtrl), ecNone},
    {mcSave, Key('S', scCtrl), ecNone},
    {mcExit, Key('X', scCtrl | scAlt), ecNone},
    {mcFind, Key('F', scCtrl), ecNone},
    {mcFindNext, ShortCut(vk::F3), ecNone},
    {mcUndo, Key('Z', scCtrl), ecUndo},
    {mcRedo, ShortCut(vk::F4), ecRedo},
    {mcCut, Key('X', scCtrl), ecCut},
    {mcCopy, Key('C', scCtrl), ecCopy},
    {mcPaste, Key('V', scCtrl), ecPaste},
    {mcSelectAll, Key('A', scCtrl), ecSelectAll},
    {mcAbout, ShortCut(vk::F1), ecNone},
}};

constexpr TSynEditorCommand TableCommand(std::uint16_t shortCut) {
  for (const TKeyStroke& k : kKeystrokes)
    if (k.shortCut == shortCut) return k.command;
  return ecNone;
}

// MenuShortCut indexes by command; two items on one key would leave Qt firing neither; and an
// item that runs an editor command must not hide another command the table gives its key.
constexpr bool MenuKeysConsistent() {
  for (std::size_t a = 0; a < kMenuKeys.size(); ++a) {
    if (kMenuKeys[a].command != a) return false;
    for (std::size_t b = a + 1; b < kMenuKeys.size(); ++b)
      if (kMenuKeys[a].shortCut == kMenuKeys[b].shortCut) return false;
    const TSynEditorCommand bound = TableCommand(kMenuKeys[a].shortCut);
    if (kMenuKeys[a].runs != ecNone && bound != ecNone && bound != kMenuKeys[a].runs) return false;
  }
  return true;
}
static_assert(MenuKeysConsistent(), "the menu's keys are out of step with the key table");

const char* KeyName(std::uint8_t key) {
  switch (key) {
    case vk::Back:
      return "Backspace";
    case vk::Tab:
      return "Tab";
    case vk::Return:
      return "Enter";
    case vk::Prior:
      return "Page Up";
    case vk::Next:
      return "Page Down";
    case vk::End:
      return "End";
    case vk::Home:
      return "Home";
    case vk::Left:
      return "Left";
    case vk::Up:
      return "Up";
    case vk::Right:
      return "Right";
    case vk::Down:
      return "Down";
    case vk::Insert:
      return "Insert";
    case vk::Delete:
      return "Delete";
    default:
      return nullptr;
  }
}

}  // namespace

const std::array<TKeyStroke, 79> Keystrokes = kKeystrokes;
const std::array<TMenuKey, 13> MenuKeys = kMenuKeys;

TSynEditorCommand FindCommand(std::uint16_t shortCut) {
  for (const TKeyStroke& k : Keystrokes)
    if (k.shortCut == shortCut) return k.command;
  return ecNone;
}

std::string ShortCutText(std::uint16_t shortCut) {
  std::string text;
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  if (shortCut & scShift) text += "Shift+";
  const auto key = static_cast<std::uint8_t>(shortCut & 0xFF);
  if (const char* name = KeyName(key)) {
    text += name;
  } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    text += static_cast<char>(key);
  } else if (key >= vk::F1 && key < vk::F1 + 12) {
    text += 'F';
    text += std::to_string(key - vk::F1 + 1);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "VK 0x%02X", key);
    text += buf;
  }
  return text;
}

std::uint16_t MenuShortCut(TMenuCommand command) {
  return MenuKeys[command].shortCut;
}

// ---- The key reference --------------------------------------------------------------------

namespace {

// A command a line of the reference describes: an editor command, whose keys are those the
// menu gives its item for it and those the key table binds to it, or a menu item of its own.
struct THelpAction {
  constexpr THelpAction(TSynEditorCommand c) : menu(false), command(c) {}
  constexpr THelpAction(TMenuCommand c) : menu(true), command(c) {}
  bool menu;
  std::uint16_t command;
};

enum class THelpKind {
  kCommands,    // one to three commands, their keys written "A / B / C"
  kRange,       // the commands from actions[0] to actions[1], one key each ("Ctrl+0...9")
  kShiftTwins,  // the Shift twin of every movement key, which extends the selection
  kNote,        // something done with the mouse: keys is the text shown
};

struct THelpEntry {
  THelpKind kind;
  const char* group;
  std::array<THelpAction, 3> actions;
  int count;
  const char* keys;
  const char* action;
};

constexpr THelpEntry Line(const char* group, std::initializer_list<THelpAction> actions,
                          const char* action) {
  THelpEntry e{THelpKind::kCommands, group, {ecNone, ecNone, ecNone}, 0, nullptr, action};
  for (const THelpAction& a : actions) e.actions[static_cast<std::size_t>(e.count++)] = a;
  return e;
}

constexpr THelpEntry Range(const char* group, TSynEditorCommand first, TSynEditorCommand last,
                           const char* action) {
  return {THelpKind::kRange, group, {first, last, ecNone}, 2, nullptr, action};
}

constexpr THelpEntry Special(THelpKind kind, const char* group, const char* keys,
                             const char* action) {
  return {kind, group, {ecNone, ecNone, ecNone}, 0, keys, action};
}

// What each command does, in the user's words, in the order the reference shows them. A
// binding without a line here is missing from the help, the manual page and the README alike,
// which the key table's tests catch.
constexpr THelpEntry kHelp[] = {
    Line("Files", {mcNew}, "new document (never inserts a line)"),
    Line("Files", {mcOpen}, "open"),
    Line("Files", {mcSave}, "save"),
    Line("Files", {mcExit}, "exit (closes the window)"),
    Line("Search", {mcFind}, "find"),
    Line("Search", {mcFindNext}, "find next"),
    Line("Undo and clipboard", {ecUndo}, "undo"),
    Line("Undo and clipboard", {ecRedo}, "redo"),
    Line("Undo and clipboard", {ecCut}, "cut"),
    Line("Undo and clipboard", {ecCopy}, "copy"),
    Line("Undo and clipboard", {ecPaste}, "paste"),
    Line("Undo and clipboard", {ecSelectAll}, "select all"),
    Line("Moving the caret", {ecLeft, ecRight},
         "one column (may pass the line's end, up to column 1024)"),
    Line("Moving the caret", {ecUp, ecDown}, "one line"),
    Line("Moving the caret", {ecWordLeft, ecWordRight}, "one word"),
    Line("Moving the caret", {ecPageUp, ecPageDown}, "one screen"),
    Line("Moving the caret", {ecPageTop, ecPageBottom}, "first / last line on screen"),
    Line("Moving the caret", {ecLineStart, ecLineEnd}, "start / end of the line"),
    Line("Moving the caret", {ecEditorTop, ecEditorBottom}, "start / end of the text"),
    Line("Moving the caret", {ecScrollUp, ecScrollDown}, "scroll one line"),
    Line("Moving the caret", {ecMatchBracket}, "to the matching bracket ( ) [ ] { } < >"),
    Special(THelpKind::kShiftTwins, "Selecting", "Shift + a movement key", "extend the selection"),
    Line("Selecting", {ecNormalSelect, ecLineSelect, ecColumnSelect},
         "select normally / by whole lines / by columns"),
    Special(THelpKind::kNote, "Selecting", "Mouse",
            "click places the caret, drag or Shift+click selects"),
    Special(THelpKind::kNote, "Selecting", "Drag the selection", "moves it (hold Ctrl to copy)"),
    Line("Editing", {ecToggleMode}, "switch between insert and overwrite"),
    Line("Editing", {ecDeleteLastChar, ecDeleteChar},
         "delete the character before / under the caret"),
    Line("Editing", {ecDeleteLastWord, ecDeleteWord}, "delete the word before / after the caret"),
    Line("Editing", {ecDeleteLine, ecDeleteEOL}, "delete the line / to the end of the line"),
    Line("Editing", {ecLineBreak}, "break the line (keeps the indentation)"),
    Line("Editing", {ecBlockIndent, ecBlockUnindent},
         "indent / unindent selected lines by 8 spaces"),
    Line("Editing", {ecTab, ecShiftTab}, "only move the focus; they change nothing"),
    Range("Bookmarks", ecSetMarker0, ecSetMarker9,
          "set bookmark 0-9 (again on its line removes it)"),
    Range("Bookmarks", ecGotoMarker0, ecGotoMarker9, "go to bookmark 0-9"),
    Line("Help", {mcAbout}, "about Tessary"),
};

bool ClaimedByMenu(std::uint16_t shortCut) {
  return std::any_of(MenuKeys.begin(), MenuKeys.end(),
                     [&](const TMenuKey& m) { return m.shortCut == shortCut; });
}

// The keys that run the action, the menu's first: a key the menu claims reaches the menu's
// item, so it is listed there and nowhere else.
std::vector<std::uint16_t> KeysOf(THelpAction action) {
  std::vector<std::uint16_t> keys;
  if (action.menu) {
    keys.push_back(MenuShortCut(static_cast<TMenuCommand>(action.command)));
    return keys;
  }
  for (const TMenuKey& m : MenuKeys)
    if (m.runs == action.command) keys.push_back(m.shortCut);
  for (const TKeyStroke& k : Keystrokes)
    if (k.command == action.command && !ClaimedByMenu(k.shortCut)) keys.push_back(k.shortCut);
  return keys;
}

constexpr std::uint16_t kModifiers = scShift | scCtrl | scAlt;

bool IsCharacterKey(std::uint16_t shortCut) {
  const int key = shortCut & 0xFF;
  return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

// One key per action, all with the same modifiers and each a letter or digit, so that the
// modifiers can be written once ("Ctrl+Shift+N / L / C").
bool SharesModifiers(const std::vector<std::vector<std::uint16_t>>& keys) {
  if (keys.size() < 2) return false;
  for (const std::vector<std::uint16_t>& k : keys) {
    if (k.size() != 1 || !IsCharacterKey(k[0])) return false;
    if ((k[0] & kModifiers) != (keys[0][0] & kModifiers) || !(k[0] & kModifiers)) return false;
  }
  return true;
}

std::string ModifierText(std::uint16_t shortCut) {
  const std::string whole = ShortCutText(shortCut);
  return whole.substr(0, whole.size() - 1);  // the key of a character key is its last letter
}

// "A / B" for the actions, each action's own keys separated by commas.
std::string KeysText(const std::vector<std::vector<std::uint16_t>>& keys) {
  std::string text;
  const bool shared = SharesModifiers(keys);
  for (std::size_t a = 0; a < keys.size(); ++a) {
    if (a > 0) text += " / ";
    if (shared) {
      if (a == 0) text += ModifierText(keys[0][0]);
      text += static_cast<char>(keys[a][0] & 0xFF);
      continue;
    }
    for (std::size_t k = 0; k < keys[a].size(); ++k) {
      if (k > 0) text += ", ";
      text += ShortCutText(keys[a][k]);
    }
  }
  return text;
}

// "Ctrl+0...9" when each command of the range has one key and they follow on as their
// commands do; otherwise every key, as any other line writes them.
std::string RangeText(const std::vector<std::vector<std::uint16_t>>& keys) {
  bool run = keys.size() > 2;
  for (std::size_t a = 0; run && a < keys.size(); ++a) {
    run = keys[a].size() == 1 && IsCharacterKey(keys[a][0]) &&
          keys[a][0] == keys[0][0] + static_cast<std::uint16_t>(a);
  }
  if (!run) return KeysText(keys);
  return ShortCutText(keys.front()[0]) + "..." + static_cast<char>(keys.back()[0] & 0xFF);
}

// The Shift bindings that select as their movement key moves: Shift with the key of a
// movement command runs its Sel twin. A Shift binding of any other kind is not one of them.
std::vector<std::uint16_t> ShiftTwins() {
  std::vector<std::uint16_t> twins;
  for (const TKeyStroke& k : Keystrokes) {
    if (k.command < ecSelection || !IsMovementCommand(k.command) || !(k.shortCut & scShift))
      continue;
    const auto plain = static_cast<TSynEditorCommand>(k.command - ecSelection);
    const auto unshifted = static_cast<std::uint16_t>(k.shortCut & ~scShift);
    if (TableCommand(unshifted) == plain && !ClaimedByMenu(k.shortCut)) twins.push_back(k.shortCut);
  }
  return twins;
}

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// Text for roff: a line that would begin with a control character is shielded, and a backslash
// is written as roff's escape for it.
std::string RoffText(std::string_view text) {
  std::string out;
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else
      out += c;
  }
  return out;
}

std::string MarkdownText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The comma-separated keys of a keys column ("F4", "Alt+Shift+Backspace"); a column without
// commas is one piece.
std::vector<std::string> SplitKeys(const std::string& keys) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at; (at = keys.find(", ", from)) != std::string::npos; from = at + 2)
    pieces.push_back(keys.substr(from, at - from));
  pieces.push_back(keys.substr(from));
  return pieces;
}

}  // namespace

std::vector<TKeyHelpLine> KeyReference() {
  std::vector<TKeyHelpLine> lines;
  for (const THelpEntry& e : kHelp) {
    TKeyHelpLine line{e.group, {}, e.action, {}};
    std::vector<std::vector<std::uint16_t>> keys;
    switch (e.kind) {
      case THelpKind::kCommands:
        for (int a = 0; a < e.count; ++a) keys.push_back(KeysOf(e.actions[std::size_t(a)]));
        line.keys = KeysText(keys);
        break;
      case THelpKind::kRange:
        for (std::uint16_t c = e.actions[0].command; c <= e.actions[1].command; ++c)
          keys.push_back(KeysOf(static_cast<TSynEditorCommand>(c)));
        line.keys = RangeText(keys);
        break;
      case THelpKind::kShiftTwins:
        keys.push_back(ShiftTwins());
        line.keys = e.keys;
        break;
      case THelpKind::kNote:
        line.keys = e.keys;
        break;
    }
    for (const std::vector<std::uint16_t>& k : keys)
      line.shortCuts.insert(line.shortCuts.end(), k.begin(), k.end());
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string KeyReferenceText(const std::vector<TKeyHelpLine>& lines) {
  // The column is as wide as the widest keys that cannot be split; a longer list of keys goes
  // on in the next row with the same action, so that the help stays narrow enough for a small
  // screen.
  std::size_t width = 0;
  for (const TKeyHelpLine& line : lines)
    if (line.keys.find(", ") == std::string::npos) width = std::max(width, line.keys.size());
  struct TRow {
    std::string_view group;
    std::string keys;
    std::string_view action;
  };
  std::vector<TRow> rows;
  for (const TKeyHelpLine& line : lines) {
    TRow row{line.group, {}, line.action};
    for (const std::string& key : SplitKeys(line.keys)) {
      if (!row.keys.empty() && row.keys.size() + 2 + key.size() > width) {
        rows.push_back(row);
        row.keys.clear();
      }
      row.keys += row.keys.empty() ? key : ", " + key;
    }
    rows.push_back(std::move(row));
  }
  for (const TRow& row : rows) width = std::max(width, row.keys.size());

  std::string text = "Where the menu and the editor both claim a key, the menu wins.\n";
  std::string_view group;
  for (const TRow& row : rows) {
    if (row.group != group) {
      group = row.group;
      text += "\n";
      text += group;
      text += "\n";
    }
    text += "  " + row.keys + std::string(width - row.keys.size() + 2, ' ');
    text += row.action;
    text += "\n";
  }
  return text;
}

std::string KeyReferenceRoff(const std::vector<TKeyHelpLine>& lines) {
  std::string text;
  std::string_view group;
  for (const TKeyHelpLine& line : lines) {
    if (line.group != group) {
      if (!group.empty()) text += ".PD\n";
      group = line.group;
      text += ".SS " + RoffText(group) + "\n.PD 0\n.TP 18\n";
    } else {
      text += ".TP\n";
    }
    text += ".B \"" + RoffText(line.keys) + "\"\n";
    text += RoffText(Capitalised(line.action)) + "\n";
  }
  if (!group.empty()) text += ".PD\n";
  return text;
}

std::string KeyReferenceMarkdown(const std::vector<TKeyHelpLine>& lines) {
  std::string text = "| | Key | Action |\n|---|---|---|\n";
  std::string_view group;
  for (const TKeyHelpLine& line : lines) {
    text += "| ";
    if (line.group != group) {
      group = line.group;
      text += MarkdownText(group) + " ";
    }
    text +=
        "| " + MarkdownText(line.keys) + " | " + MarkdownText(Capitalised(line.action)) + " |\n";
  }
  return text;
}

}  // namespace tessary::editor
