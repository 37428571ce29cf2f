// How a document's lines become one text: each line followed by CR LF, the last one too. Saving
// and the editor's text and line-mode selection all write lines this way.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessary {

inline constexpr std::string_view kLineEnd = "\r\n";

// Hands append the text of lines [first, end): line(i) and then kLineEnd, for each in turn.
// line(i) gives the bytes of line i without a break; append takes a std::string_view.
template <class Line, class Append>
void AppendEndedLines(std::size_t first, std::size_t end, Line&& line, Append&& append) {
  for (std::size_t i = first; i < end; ++i) {
    append(line(i));
    append(kLineEnd);
  }
}

}  // namespace tessary
