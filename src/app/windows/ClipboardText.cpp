// CF_UNICODETEXT read where the system keeps it.
#include "app/windows/ClipboardText.h"

#include <emmintrin.h>

#include <string_view>

#include "app/IncomingText.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace tessary::app {

namespace {

// The text ends at its first NUL; the block the system hands over may be larger.
std::size_t TextLength(const char16_t* units, std::size_t most) {
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= most; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;
  }
  while (i < most && units[i] != 0) ++i;
  return i;
}

}  // namespace

std::optional<std::string> ReadClipboardText(const editor::TCodePage& page, const char* refusal) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  // Another program may hold the clipboard open for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 10 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
  if (!opened) return std::nullopt;
  struct TClose {
    ~TClose() { CloseClipboard(); }
  } close;
  HANDLE handle = GetClipboardData(CF_UNICODETEXT);
  if (!handle) return std::nullopt;
  const auto* units = static_cast<const char16_t*>(GlobalLock(handle));
  if (!units) return std::nullopt;
  struct TUnlock {
    HANDLE handle;
    ~TUnlock() { GlobalUnlock(handle); }
  } unlock{handle};
  const std::size_t length = TextLength(units, GlobalSize(handle) / sizeof(char16_t));
  return IncomingBytes(std::u16string_view(units, length), page, refusal);
}

}  // namespace tessary::app
