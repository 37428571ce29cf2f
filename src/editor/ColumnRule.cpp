// Character columns <-> display columns of one line, hopping from tab to tab.
#include "editor/ColumnRule.h"

#include <climits>
#include <cstring>

namespace tessary::editor {

namespace {
// The next tab at or after index from, or text.size() when there is none before limit.
std::size_t NextTab(std::string_view text, std::size_t from, std::size_t limit) {
  if (limit > text.size()) limit = text.size();
  if (from >= limit) return text.size();
  const void* hit = std::memchr(text.data() + from, '\t', limit - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
}
}  // namespace

int TColumnRule::DisplayColumn(std::string_view text, int ch) const {
  if (ch <= 1) return 1;
  const std::size_t target = static_cast<std::size_t>(ch - 1);  // bytes before the character
  const std::size_t inLine = target < text.size() ? target : text.size();
  long long col = 0;  // 0-based display column reached after index i
  std::size_t i = 0;
  while (i < inLine) {
    std::size_t tab = NextTab(text, i, inLine);
    if (tab >= inLine) {
      col += static_cast<long long>(inLine - i);
      i = inLine;
      break;
    }
    col += static_cast<long long>(tab - i);
    col += tabWidth_ - col % tabWidth_;
    i = tab + 1;
  }
  col += static_cast<long long>(target - inLine);
  // A long line of tabs reaches display columns no int holds; they all lie far out of view.
  return col + 1 > INT_MAX ? INT_MAX : static_cast<int>(col + 1);
}

TColumnRule::TCharAt TColumnRule::CharAt(std::string_view text, int col) const {
  if (col <= 1) return {1, 1};
  const long long want = col - 1;  // 0-based display column
  long long at = 0;                // display column where byte i starts
  std::size_t i = 0;
  while (i < text.size()) {
    // Without tabs the byte showing `want` sits exactly (want - at) bytes further on.
    const std::size_t reach = i + static_cast<std::size_t>(want - at);
    std::size_t tab = NextTab(text, i, reach + 1);
    if (tab > reach || tab >= text.size()) {
      return {static_cast<int>(reach + 1), col};
    }
    at += static_cast<long long>(tab - i);
    const long long end = at + (tabWidth_ - at % tabWidth_);
    if (want < end) return {static_cast<int>(tab + 1), static_cast<int>(at + 1)};
    at = end;
    i = tab + 1;
  }
  return {static_cast<int>(text.size() + 1 + (want - at)), col};
}

}  // namespace tessary::editor
