// Turns Qt key events into the editor's 16-bit shortcuts and typed bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/CodePage.h"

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

// True for a key event that is AltGr's character on a platform that reports AltGr as Ctrl+Alt
// (Windows): Ctrl and Alt held, and a printable character other than the key's own letter or
// digit, which Windows gives when the layout has nothing on the AltGr level, so Ctrl+Alt+X stays
// a chord. Such a key types its character before the menu or the key table can take it.
bool IsAltGrCharacter(const QKeyEvent& event);
// The same from the parts of an event; virtualKey is the platform's native code (0 where it has
// none). It does not look at the platform.
bool IsAltGrCharacter(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                      std::uint32_t virtualKey);

// True for a key whose text is not what the keyboard typed but Qt for Windows' stand-in: the
// key's capital letter, which it gives when the system produced no character (Wine does so for
// a key whose character its locale cannot spell). Typing it would put a wrong letter in.
bool IsStandInLetter(const QKeyEvent& event);
// The same from the parts of an event, whatever the platform.
bool IsStandInLetter(const QString& text, Qt::KeyboardModifiers modifiers, std::uint32_t virtualKey,
                     std::uint32_t nativeModifiers);

// The text a key event types: AltGr's character, or the event's text when neither Ctrl, Alt nor
// Meta is held; otherwise none (a real Ctrl types nothing).
QString TypedText(const QKeyEvent& event);

// Each character of typed text as the code page writes it (one byte, or a letter and its
// combining marks), control characters left out; nullopt when one of them cannot be written,
// so that the text is refused whole.
std::optional<std::vector<std::string>> TypedCharacters(const QString& text,
                                                        const editor::TCodePage& page);

// True for Tab and Shift+Tab without Ctrl or Alt: the window's focus keys.
bool IsFocusKey(const QKeyEvent& event);

}  // namespace tessary::app
