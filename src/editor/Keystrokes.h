// The program's key tables: which key, with which modifiers, runs which editor command, the
// keys the window's menu claims first, and the key reference every list of keys is made from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Commands.h"

namespace tessary::editor {

// Virtual-key codes, the low byte of a shortcut. Digits and letters are their ASCII capitals.
namespace vk {
inline constexpr std::uint8_t Back = 0x08;
inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t Return = 0x0D;
inline constexpr std::uint8_t Prior = 0x21;  // Page Up
inline constexpr std::uint8_t Next = 0x22;   // Page Down
inline constexpr std::uint8_t End = 0x23;
inline constexpr std::uint8_t Home = 0x24;
inline constexpr std::uint8_t Left = 0x25;
inline constexpr std::uint8_t Up = 0x26;
inline constexpr std::uint8_t Right = 0x27;
inline constexpr std::uint8_t Down = 0x28;
inline constexpr std::uint8_t Insert = 0x2D;
inline constexpr std::uint8_t Delete = 0x2E;
inline constexpr std::uint8_t Digit0 = 0x30;   // '0'..'9' follow on
inline constexpr std::uint8_t LetterA = 0x41;  // 'A'..'Z' follow on
inline constexpr std::uint8_t F1 = 0x70;       // F1..F12 follow on
inline constexpr std::uint8_t F3 = F1 + 2;
inline constexpr std::uint8_t F4 = F1 + 3;
}  // namespace vk

// Modifier bits of a shortcut, above the key code.
inline constexpr std::uint16_t scShift = 0x2000;
inline constexpr std::uint16_t scCtrl = 0x4000;
inline constexpr std::uint16_t scAlt = 0x8000;

// A key with any of scShift, scCtrl and scAlt; other bits of modifiers are ignored.
constexpr std::uint16_t ShortCut(std::uint8_t key, std::uint16_t modifiers = 0) {
  return static_cast<std::uint16_t>(key | (modifiers & (scShift | scCtrl | scAlt)));
}

struct TKeyStroke {
  TSynEditorCommand command;
  std::uint16_t shortCut;
};

// Every binding the editor has; nothing outside it reaches a command from the keyboard.
extern const std::array<TKeyStroke, 79> Keystrokes;

// The command bound to shortCut, or ecNone.
TSynEditorCommand FindCommand(std::uint16_t shortCut);

// The shortcut as a person reads it ("Ctrl+Shift+Z", "Page Up"), modifiers in the order Ctrl,
// Alt, Shift. Keys without a name of their own show as "VK 0xNN".
std::string ShortCutText(std::uint16_t shortCut);

// ---- The menu's keys ----------------------------------------------------------------------

// The window's menu items that carry a key. The window hears these keys before the editor does,
// so where the key table binds the same key to something else (Ctrl+N), the menu wins.
enum TMenuCommand : std::uint8_t {
  mcNew,
  mcOpen,
  mcSave,
  mcExit,
  mcFind,
  mcFindNext,
  mcUndo,
  mcRedo,
  mcCut,
  mcCopy,
  mcPaste,
  mcSelectAll,
  mcAbout,
};

struct TMenuKey {
  TMenuCommand command;
  std::uint16_t shortCut;
  // The editor command the item runs, or ecNone for the window's own commands.
  TSynEditorCommand runs;
};

extern const std::array<TMenuKey, 13> MenuKeys;

// The key of the menu item; every TMenuCommand has one.
std::uint16_t MenuShortCut(TMenuCommand command);

// ---- The key reference --------------------------------------------------------------------

// One line of the key reference. The in-program help, the manual page and the README all show
// these lines, so that a key added to the tables reaches every one of them.
struct TKeyHelpLine {
  std::string_view group;  // "Moving the caret"
  std::string keys;        // "Ctrl+Z, Alt+Backspace", "Left / Right", "Ctrl+Shift+0...9"
  std::string_view action;
  // Every binding (editor or menu) the line stands for; none for a note such as the mouse's.
  std::vector<std::uint16_t> shortCuts;
};

// The reference, in its groups' order, with the keys filled in from the two tables.
std::vector<TKeyHelpLine> KeyReference();

// Fixed-pitch text: each group under its title, the keys in one column.
std::string KeyReferenceText(const std::vector<TKeyHelpLine>& lines);
// The groups as the subsections of a manual page's KEYS section (man(7) macros).
std::string KeyReferenceRoff(const std::vector<TKeyHelpLine>& lines);
// One Markdown table, for the README.
std::string KeyReferenceMarkdown(const std::vector<TKeyHelpLine>& lines);

}  // namespace tessary::editor
