// Turns Qt key events into the editor's 16-bit shortcuts and typed bytes.
#include "app/KeyMapping.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

#include "editor/CodePage.h"
#include "editor/Keystrokes.h"

namespace tessary::app {

namespace vk = editor::vk;

namespace {

// Which digit a key event's physical key is, or -1.
int PhysicalDigit(std::uint32_t scanCode, std::uint32_t virtualKey) {
#if defined(Q_OS_WIN)
  (void)scanCode;
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<int>(virtualKey - '0');
#else
  (void)virtualKey;
  // X11 key codes of the main keyboard's digit row: 10 is the 1 key, 18 the 9 key, 19 the 0 key.
  static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (x11 && scanCode >= 10 && scanCode <= 19) return scanCode == 19 ? 0 : int(scanCode) - 9;
#endif
  return -1;
}

std::uint8_t VirtualKeyOf(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint8_t>(key);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint8_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    return static_cast<std::uint8_t>(vk::F1 + (key - Qt::Key_F1));
  }
  switch (key) {
    case Qt::Key_Backspace:
      return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::Return;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return vk::Prior;
    case Qt::Key_PageDown:
      return vk::Next;
    case Qt::Key_End:
      return vk::End;
    case Qt::Key_Home:
      return vk::Home;
    case Qt::Key_Left:
      return vk::Left;
    case Qt::Key_Up:
      return vk::Up;
    case Qt::Key_Right:
      return vk::Right;
    case Qt::Key_Down:
      return vk::Down;
    case Qt::Key_Insert:
      return vk::Insert;
    case Qt::Key_Delete:
      return vk::Delete;
    default:
      return 0;
  }
}

bool AltGrArrivesAsCtrlAlt() {
  // X11 and Wayland go through xkb, where AltGr is a level of its own and Ctrl+Alt is a chord.
  // Windows reports AltGr as Ctrl+Alt; the offscreen platform has no layout, and its events come
  // as a test writes them, the way Windows sends them.
  static const bool ctrlAlt = [] {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"));
  }();
  return ctrlAlt;
}

}  // namespace

std::uint16_t ShortCutOfKey(int key, Qt::KeyboardModifiers modifiers, std::uint32_t scanCode,
                            std::uint32_t virtualKey) {
  std::uint8_t code = 0;
  // The keypad's digits are not the digit keys the bookmarks are bound to.
  if (!(modifiers & Qt::KeypadModifier)) {
    const int digit = PhysicalDigit(scanCode, virtualKey);
    if (digit >= 0) code = static_cast<std::uint8_t>(vk::Digit0 + digit);
  }
  if (code == 0) {
    if ((modifiers & Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) return 0;
    code = VirtualKeyOf(key);
  }
  if (code == 0) return 0;
  std::uint16_t mods = 0;
  if (modifiers & Qt::ShiftModifier || key == Qt::Key_Backtab) mods |= editor::scShift;
  if (modifiers & Qt::ControlModifier) mods |= editor::scCtrl;
  if (modifiers & Qt::AltModifier) mods |= editor::scAlt;
  return editor::ShortCut(code, mods);
}

std::uint16_t ShortCutOfKeyEvent(const QKeyEvent& event) {
  return ShortCutOfKey(event.key(), event.modifiers(), event.nativeScanCode(),
                       event.nativeVirtualKey());
}

bool IsAltGrCharacter(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                      std::uint32_t virtualKey) {
  if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) !=
          (Qt::ControlModifier | Qt::AltModifier) ||
      (modifiers & Qt::MetaModifier)) {
    return false;
  }
  const QList<uint> characters = text.toUcs4();
  if (characters.size() != 1) return false;
  const char32_t c = characters.front();
  if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) return false;
  // A layout with nothing on the AltGr level of a key still gives the key's own character
  // with Ctrl+Alt (Windows falls back to it): that is a chord, such as Ctrl+Alt+X.
  char32_t own = 0;
#if defined(Q_OS_WIN)
  if (virtualKey != 0) own = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0xFFFF;
#else
  (void)virtualKey;
#endif
  if (own == 0) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ||
        key == Qt::Key_Space) {
      own = static_cast<char32_t>(key);
    }
  }
  if (own != 0 && QChar::toLower(c) == QChar::toLower(own)) return false;
  return true;
}

bool IsAltGrCharacter(const QKeyEvent& event) {
  return AltGrArrivesAsCtrlAlt() &&
         IsAltGrCharacter(event.key(), event.modifiers(), event.text(), event.nativeVirtualKey());
}

bool IsStandInLetter(const QString& text, Qt::KeyboardModifiers modifiers, std::uint32_t virtualKey,
                     std::uint32_t nativeModifiers) {
  // Windows' virtual keys of the letters are their capitals; Qt takes the key's capital for
  // the text when the system gave the key no character. A capital typed without Shift and
  // without Caps Lock (bit 0x100 of Qt's native modifiers on Windows) is that stand-in.
  constexpr std::uint32_t kCapsLock = 0x100;
  if (virtualKey < 'A' || virtualKey > 'Z' || text.size() != 1) return false;
  if (text.front() != QChar(char16_t(virtualKey))) return false;
  return !(modifiers & Qt::ShiftModifier) && !(nativeModifiers & kCapsLock);
}

bool IsStandInLetter(const QKeyEvent& event) {
#if defined(Q_OS_WIN)
  return QGuiApplication::platformName() == QLatin1String("windows") &&
         IsStandInLetter(event.text(), event.modifiers(), event.nativeVirtualKey(),
                         event.nativeModifiers());
#else
  (void)event;
  return false;
#endif
}

QString TypedText(const QKeyEvent& event) {
  if (IsAltGrCharacter(event)) return event.text();
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  return event.text();
}

std::optional<std::vector<std::string>> TypedCharacters(const QString& text,
                                                        const editor::TCodePage& page) {
  std::vector<std::string> characters;
  for (char32_t c : text.toUcs4()) {
    // Control characters (Enter's CR, Escape, Ctrl with a letter) type nothing.
    if (c < 32 || c == 127) continue;
    std::string bytes;
    if (!page.Append(c, bytes)) return std::nullopt;
    characters.push_back(std::move(bytes));
  }
  return characters;
}

bool IsFocusKey(const QKeyEvent& event) {
  const int key = event.key();
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
  return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace tessary::app
