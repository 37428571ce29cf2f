// Character columns <-> display columns of one line, with tab stops, fast on very long lines.
#pragma once

#include <string_view>

namespace tessary::app {

// Columns count from 1. A tab runs to the next multiple of the tab width (counting from 0), every
// other byte takes one column, and a character column beyond the line's end lies that many
// columns beyond the line's last display column. Both directions hop from tab to tab, so a line
// without tabs costs one memchr over the part before the column asked for, and nothing after it.
class TColumnMap {
 public:
  explicit TColumnMap(int tabWidth) : tabWidth_(tabWidth < 1 ? 1 : tabWidth) {}

  // The display column at which character column ch starts.
  int DisplayColumn(std::string_view text, int ch) const;

  struct TCharAt {
    int Char;         // character column covering the display column
    int StartColumn;  // display column where that character starts (earlier inside a tab)
  };
  // The character that covers display column col.
  TCharAt CharAt(std::string_view text, int col) const;

  int TabWidth() const { return tabWidth_; }

 private:
  int tabWidth_;
};

}  // namespace tessary::app
