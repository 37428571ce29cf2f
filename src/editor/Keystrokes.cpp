// The key table's entries, the lookup by shortcut and the shortcut names of the key reference.
#include "Keystrokes.h"

#include <cstdio>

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

}  // namespace tessary::editor
