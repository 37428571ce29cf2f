// The selection's queries: its column bounds, what it covers of a line, and its text.
#include "editor/SynSelection.h"

#include <algorithm>

#include "fxt/file/LineEnds.h"

namespace tessary::editor {

namespace {

// Coordinates count lines from 1 while doc.Line takes a 0-based index, hence the - 1; the rule,
// not Char itself, decides the column.
int DisplayColumn(const TSynDocument& doc, const TColumnRule& rule, TBufferCoord pos) {
  return rule.DisplayColumn(doc.Line(pos.Line - 1), pos.Char);
}

}  // namespace

TSynSelection::TColumns TSynSelection::Columns(const TSynDocument& doc,
                                               const TColumnRule& rule) const {
  // Taking min and max makes the bounds the same whichever of anchor and caret is left.
  const int a = DisplayColumn(doc, rule, Anchor), c = DisplayColumn(doc, rule, Caret);
  return {std::min(a, c), std::max(a, c)};
}

bool TSynSelection::Any(const TSynDocument& doc, const TColumnRule& rule) const {
  if (Anchor == Caret) return false;
  // A column selection over several lines still selects nothing when anchor and caret fall in the
  // same display column.
  if (Mode == smColumn) {
    const TColumns c = Columns(doc, rule);
    return c.From != c.To;
  }
  return true;
}

TSynLineSelection TSynSelection::OnLine(int line, const TSynDocument& doc,
                                        const TColumnRule& rule) const {
  if (!Any(doc, rule)) return {};
  const TBufferCoord b = Begin(), e = End();
  if (line < b.Line || line > e.Line) return {};
  switch (Mode) {
    case smLine:
      // 1 to 0 marks the whole line, 0 standing for the line's end as below.
      return {true, 1, 0};
    case smColumn: {
      const TColumns c = Columns(doc, rule);
      return {true, c.From, c.To};
    }
    case smNormal:
      break;
  }
  // Every line but the first starts at column 1, and every line but the last runs to its end,
  // written as 0.
  int from = line == b.Line ? DisplayColumn(doc, rule, b) : 1;
  int to = line == e.Line ? DisplayColumn(doc, rule, e) : 0;
  // On the last line an end at or before the start column leaves that line with nothing selected.
  if (to != 0 && to <= from) return {};
  return {true, from, to};
}

bool TSynSelection::Contains(TBufferCoord pos, const TSynDocument& doc,
                             const TColumnRule& rule) const {
  if (!Any(doc, rule)) return false;
  const TBufferCoord b = Begin(), e = End();
  if (pos.Line < b.Line || pos.Line > e.Line) return false;
  switch (Mode) {
    case smLine:
      return true;
    case smColumn: {
      const TColumns c = Columns(doc, rule);
      const int col = DisplayColumn(doc, rule, pos);
      // Both column bounds count as inside.
      return col >= c.From && col <= c.To;
    }
    case smNormal:
      break;
  }
  // In normal mode both ends count as inside, by coordinate order.
  return b <= pos && pos <= e;
}

// The selection is left out from the result when Any is false, so an empty one appends nothing.
void TSynSelection::AppendText(std::string& text, std::size_t extra, const TSynDocument& doc,
                               const TColumnRule& rule) const {
  if (!Any(doc, rule)) return;
  const TBufferCoord b = Begin(), e = End();
  if (Mode != smColumn) {
    // Sized first, from the line lengths alone, so that a selection of a whole big document is
    // copied once rather than again at every doubling of the string.
    std::size_t size = 0;
    // An upper bound: every line counts whole plus a line end, even where only part of the first
    // or last is taken; extra is room the caller wants beyond it.
    for (int l = b.Line; l <= e.Line; ++l)
      size += static_cast<std::size_t>(doc.LineLength(l)) + kLineEnd.size();
    text.reserve(text.size() + size + extra);
  }
  switch (Mode) {
    case smLine:
      // The range is 0-based and half-open, [b.Line - 1, e.Line), so it covers lines b through e.
      AppendEndedLines(
          static_cast<std::size_t>(b.Line - 1), static_cast<std::size_t>(e.Line),
          [&doc](std::size_t i) { return doc.Line(static_cast<int>(i)); },
          [&text](std::string_view bytes) { text += bytes; });
      return;
    case smColumn: {
      const TColumns c = Columns(doc, rule);
      for (int l = b.Line; l <= e.Line; ++l) {
        std::string_view s = doc.Line(l - 1);
        // f and t are 0-based byte offsets of the column bounds: f 1 and t 8 on "abc" append "bc";
        // an f at or past the line's end adds no bytes, yet the line end still follows.
        std::size_t f = static_cast<std::size_t>(rule.CharAt(s, c.From).Char - 1);
        std::size_t t = static_cast<std::size_t>(rule.CharAt(s, c.To).Char - 1);
        if (f < s.size()) text += s.substr(f, std::min(t, s.size()) - f);
        if (l < e.Line) text += kLineEnd;
      }
      return;
    }
    case smNormal:
      break;
  }
  for (int l = b.Line; l <= e.Line; ++l) {
    std::string_view s = doc.Line(l - 1);
    // Char is 1-based and clipped to the line's length; a line end goes between lines, never after
    // the last.
    std::size_t f = l == b.Line ? std::min(s.size(), static_cast<std::size_t>(b.Char - 1)) : 0;
    std::size_t t =
        l == e.Line ? std::min(s.size(), static_cast<std::size_t>(e.Char - 1)) : s.size();
    if (t > f) text += s.substr(f, t - f);
    if (l < e.Line) text += kLineEnd;
  }
}

}  // namespace tessary::editor
