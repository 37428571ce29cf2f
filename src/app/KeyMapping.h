// Turns Qt key events into the editor's 16-bit shortcuts and typed bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "CodePage.h"

class QKeyEvent;

namespace tessary::app {

// The shortcut value (virtual-key code | scShift | scCtrl | scAlt) of a key event, or 0 for a
// key the table cannot name. Digit keys of the main keyboard are recognised by their physical
// key, so Ctrl+Shift+3 is the 3 key whatever character the layout puts on it.
std::uint16_t ShortCutOfKeyEvent(const QKeyEvent& event);

// The same from the parts of an event; scanCode and virtualKey are the platform's native codes
// (0 where the platform has none).
std::uint16_t ShortCutOfKey(int key, Qt::KeyboardModifiers modifiers, std::uint32_t scanCode,
                            std::uint32_t virtualKey);

// The bytes a key's text types: characters of code 32 or more other than 127 that the code page
// holds. Nothing is typed while Ctrl or Alt is held.
std::string TypedBytes(const QString& text, Qt::KeyboardModifiers modifiers,
                       const editor::TCodePage& page);

// True for Tab and Shift+Tab without Ctrl or Alt: the window's focus keys.
bool IsFocusKey(const QKeyEvent& event);

}  // namespace tessary::app
