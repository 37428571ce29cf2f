// The editor's key table: which key, with which modifiers, runs which command.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Commands.h"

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

}  // namespace tessary::editor
