// Find and replace: the occurrences of a line, the range rule at the caret, replacing one or all.
#include "editor/SynEditSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "editor/CodePage.h"
#include "editor/SynEditModel.h"
#include "fxt/codec/LineBreaks.h"

namespace tessary::editor::search {

namespace {

// Finds the occurrences of one text in a line as a left-to-right scan does: a match that
// passes the whole-word rule is taken and the scan goes on behind it; one that fails is passed
// over by a single character.
class TMatcher {
 public:
  TMatcher(std::string_view find, bool matchCase, bool wholeWord, const TCodePage& page)
      : find_(find),
        matchCase_(matchCase),
        wholeWord_(wholeWord),
        page_(page),
        lower_(page.LowerTable()) {
    if (!matchCase_) {
      lowered_.resize(find.size());
      for (std::size_t i = 0; i < find.size(); ++i)
        lowered_[i] = static_cast<char>(lower_[static_cast<unsigned char>(find[i])]);
    }
  }

  std::size_t Length() const { return find_.size(); }

  // The first occurrence at or after from, or npos.
  std::size_t Next(std::string_view s, std::size_t from) const {
    for (;;) {
      std::size_t j = Match(s, from);
      if (j == std::string_view::npos || !wholeWord_ || IsWhole(s, j)) return j;
      from = j + 1;
    }
  }

 private:
  std::size_t Match(std::string_view s, std::size_t from) const {
    std::size_t n = find_.size();
    if (s.size() < n || from > s.size() - n) return std::string_view::npos;
    if (matchCase_) {
#ifdef _WIN32
      // No memmem in the Windows C library.
      return s.find(find_, from);
#else
      const void* p = memmem(s.data() + from, s.size() - from, find_.data(), n);
      return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s.data())
               : std::string_view::npos;
#endif
    }
    unsigned char first = static_cast<unsigned char>(lowered_[0]);
    for (std::size_t k = from; k + n <= s.size(); ++k) {
      if (lower_[static_cast<unsigned char>(s[k])] != first) continue;
      std::size_t i = 1;
      while (i < n && lower_[static_cast<unsigned char>(s[k + i])] ==
                          static_cast<unsigned char>(lowered_[i]))
        ++i;
      if (i == n) return k;
    }
    return std::string_view::npos;
  }

  bool IsWhole(std::string_view s, std::size_t j) const {
    std::size_t e = j + find_.size();
    bool before = j == 0 || !page_.IsWordChar(static_cast<std::uint8_t>(s[j - 1]));
    bool after = e == s.size() || !page_.IsWordChar(static_cast<std::uint8_t>(s[e]));
    return before && after;
  }

  std::string_view find_;
  std::string lowered_;
  bool matchCase_;
  bool wholeWord_;
  const TCodePage& page_;
  const std::array<std::uint8_t, 256>& lower_;
};

}  // namespace

void ScrollVertically(TSynEditModel& m, int y, int caretLine) {
  int t = m.TopLine(), lines = m.LinesInWindow();
  // Far from the view, the occurrence's line comes to the middle.
  if (y < t - 1) {
    t = std::max(1, y - lines / 2 + 1);
  } else if (y > t + lines - 2) {
    t = y - lines + 1 + lines / 2;
  }
  if (caretLine < t) {
    t = caretLine;
  } else if (caretLine > t + lines - 1) {
    t = caretLine - lines + 1;
  }
  m.SetTopLine(t);
}

int FindAndReplace(TSynEditModel& m, std::string_view find, std::string_view replace,
                   TSynSearchOptions options) {
  if (find.empty() || m.Document().LineCount() == 0) return 0;
  // A replacement is one line of text: breaks in it would split the line being scanned.
  std::string repl;
  for (char c : replace)
    if (!EndsLineBytes(static_cast<std::uint8_t>(c))) repl += c;
  const bool backward = options & srBackward;
  const bool all = options & srReplaceAll;
  const bool replacing = all || (options & srReplace);
  const TMatcher matcher(find, options & srMatchCase, options & srWholeWord, m.CodePage());
  const std::size_t n = matcher.Length();
  const int rlen = static_cast<int>(repl.size());
  const int count = m.Document().LineCount();
  const TBufferCoord caret = m.CaretXY();
  if (caret.Line > count) return 0;

  TSynEditModel::TTransaction t(m);
  std::vector<std::size_t> hits;
  // The occurrences of a line within the searched range, ascending; going forward to select one,
  // only the first.
  auto scan = [&](int line) {
    std::string_view s = m.Document().Line(line - 1);
    hits.clear();
    for (std::size_t j = matcher.Next(s, 0); j != std::string_view::npos;
         j = matcher.Next(s, j + n)) {
      if (line == caret.Line) {
        int c = static_cast<int>(j) + 1;
        if (backward ? c + static_cast<int>(n) > caret.Char : c < caret.Char) continue;
      }
      hits.push_back(j);
      if (!all && !backward) break;
    }
    return !hits.empty();
  };
  const int step = backward ? -1 : 1;
  const int end = backward ? 0 : count + 1;

  if (!all) {
    for (int line = caret.Line; line != end; line += step) {
      if (!scan(line)) continue;
      // One occurrence: select it, show it, and replace it when asked.
      TBufferCoord b{static_cast<int>(backward ? hits.back() : hits.front()) + 1, line};
      TBufferCoord e{b.Char + static_cast<int>(n), line};
      TBufferCoord at = backward ? b : e;
      m.SetCaretAndAnchor(at, backward ? e : b);
      ScrollVertically(m, line, line);
      m.ScrollHorizontallyTo(at);
      if (replacing) {
        TSynEditModel::TTransaction one(m, TSynEditModel::TTransaction::kOneUndoStep);
        TBufferCoord last = one.Document().ReplaceText(b, e, repl, crReplace);
        m.SetCaretAndAnchor(last, last);
        one.Commit();
      }
      t.Commit();
      return 1;
    }
    t.Commit();
    return 0;
  }

  int found = 0;
  TSynCaretState before;   // the first occurrence selected, where undo returns
  TBufferCoord lastCaret;  // behind the last replacement, where redo returns
  TBufferCoord lastShown;
  {
    // Each line is rewritten as soon as its occurrences are known, from the line as it stood,
    // so inserted text is never searched again and every line is read once.
    TSynDocument::TReplaceMany replaceAll(t, n, repl);
    for (int line = caret.Line; line != end; line += step) {
      if (!scan(line)) continue;
      if (found == 0) {
        TBufferCoord b{static_cast<int>(backward ? hits.back() : hits.front()) + 1, line};
        before = {{b.Char + static_cast<int>(n), line}, b};
      }
      // Showing a line's first occurrence brings that line into view; its other occurrences on
      // the same line leave the view where it is.
      ScrollVertically(m, line, line);
      // Forward the last one stands where the earlier ones on its line moved it.
      int moved = backward ? 0 : static_cast<int>(hits.size() - 1) * (rlen - static_cast<int>(n));
      TBufferCoord last{static_cast<int>(backward ? hits.front() : hits.back()) + 1 + moved, line};
      lastCaret = {last.Char + rlen, line};
      lastShown = backward ? last : TBufferCoord{last.Char + static_cast<int>(n), line};
      replaceAll.ReplaceInLine(line, hits);
      found += static_cast<int>(hits.size());
    }
    replaceAll.Record(before, {lastCaret, lastCaret});
  }
  if (found > 0) {
    m.SetCaretAndAnchor(lastCaret, lastCaret);
    m.ScrollHorizontallyTo(lastShown);
  }
  t.Commit();
  return found;
}

}  // namespace tessary::editor::search
