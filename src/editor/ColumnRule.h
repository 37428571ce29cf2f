// The one rule that turns character columns of a line into display columns and back, with tab
// stops, fast on very long lines. The model, the painting and the pixel mapping all go through it.
#pragma once

#include <string_view>

namespace tessary::editor {

// Columns count from 1. A tab runs to the next multiple of the tab width (counting from 0), every
// other byte takes one column, and a character column beyond the line's end lies that many
// columns beyond the line's last display column. Both directions hop from tab to tab with memchr,
// so a line without tabs costs one scan of the part before the column asked for, and nothing
// after it: a 1 GB line is no slower to map near its start than a short one.
class TColumnRule {
 public:
  explicit TColumnRule(int tabWidth) : tabWidth_(tabWidth < 1 ? 1 : tabWidth) {}

  // The display column at which character column ch starts.
  int DisplayColumn(std::string_view text, int ch) const;

  struct TCharAt {
    int Char;         // character column covering the display column
    int StartColumn;  // display column where that character starts (earlier inside a tab)
  };
  // The character that covers display column col.
  TCharAt CharAt(std::string_view text, int col) const;

  // The display column just behind byte when it starts at display column col.
  int NextColumn(char byte, int col) const {
    return byte == '\t' ? col + tabWidth_ - (col - 1) % tabWidth_ : col + 1;
  }

  int TabWidth() const { return tabWidth_; }

 private:
  int tabWidth_;
};

}  // namespace tessary::editor
