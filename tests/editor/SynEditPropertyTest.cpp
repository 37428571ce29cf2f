// Random command sequences (seeded): undo of everything gives back the original lines and redo
// the final ones, an undo never lands between the parts of one step, caret, selection and view
// always stay valid; and random replacements checked against a plain string.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ModelTestUtil.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

void ExpectValid(const TSynEditModel& m, TBufferCoord p, const char* what, int step) {
  int count = std::max(1, m.Document().LineCount());
  ASSERT_GE(p.Line, 1) << what << " at step " << step;
  ASSERT_LE(p.Line, count) << what << " at step " << step;
  int len = static_cast<int>(m.Document().Line(p.Line - 1).size());
  ASSERT_GE(p.Char, 1) << what << " at step " << step;
  ASSERT_LE(p.Char, std::max(TSynEditModel::kMaxScrollWidth, len + 1))
      << what << " at step " << step;
}

// CheckInvariants returns an empty string when the document's own rules hold. The top line must
// lie between 1 and the start of the last page.
void ExpectConsistent(const TSynEditModel& m, int step) {
  ASSERT_EQ(m.Document().CheckInvariants(), "") << "step " << step;
  ExpectValid(m, m.CaretXY(), "caret", step);
  ExpectValid(m, m.SelectionAnchor(), "anchor", step);
  ASSERT_GE(m.TopLine(), 1);
  ASSERT_LE(m.TopLine(), std::max(1, m.Document().LineCount() - m.LinesInWindow() + 1)) << step;
  ASSERT_GE(m.LeftChar(), 1);
}

// ecChar is listed four times, so typing is drawn four times as often as any other command.
const TSynEditorCommand kCommands[] = {
    ecLeft,         ecRight,          ecUp,           ecDown,
    ecWordLeft,     ecWordRight,      ecLineStart,    ecLineEnd,
    ecPageUp,       ecPageDown,       ecEditorTop,    ecEditorBottom,
    ecSelLeft,      ecSelRight,       ecSelUp,        ecSelDown,
    ecSelWordLeft,  ecSelWordRight,   ecSelLineEnd,   ecSelPageDown,
    ecSelEditorTop, ecScrollUp,       ecScrollDown,   ecSelectAll,
    ecChar,         ecChar,           ecChar,         ecChar,
    ecDeleteChar,   ecDeleteLastChar, ecDeleteWord,   ecDeleteLastWord,
    ecDeleteEOL,    ecDeleteLine,     ecLineBreak,    ecInsertLine,
    ecBlockIndent,  ecBlockUnindent,  ecCut,          ecCopy,
    ecPaste,        ecToggleMode,     ecNormalSelect, ecColumnSelect,
    ecLineSelect,   ecMatchBracket,   ecSetMarker1,   ecGotoMarker1,
    ecUndo,         ecRedo,
};

TEST(SynEditProperty, RandomCommandSequences) {
  const std::string alphabet = " \tab(){}xyz\xe9";
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    TSynEditModel m;
    test::TMemoryClipboard clip;
    m.SetClipboard(&clip);
    m.SetWindowSize(4, 12);
    // Every fifth seed turns off eoGroupUndo and every seventh starts from a document with no
    // lines, so both paths are walked.
    if (seed % 5 == 0) m.SetOptions(m.Options() & ~eoGroupUndo);
    test::SetLines(m, {"  foo(bar)", "", "\tbaz {x}", "end"});
    if (seed % 7 == 0) m.Clear();
    const Lines original = LinesOf(m);
    std::set<Lines> seen = {original};
    for (int step = 0; step < 300; ++step) {
      // The four picks past the end of the table stand for a mouse press, a drag and drop, a find
      // or replace, and a direct selection.
      unsigned pick = rng() % (std::size(kCommands) + 4);
      int count = std::max(1, m.Document().LineCount());
      // The character goes up to 14, which is past the end of most of these short lines.
      TBufferCoord somewhere{1 + static_cast<int>(rng() % 14), 1 + static_cast<int>(rng() % count)};
      bool undoing = false;
      if (pick == std::size(kCommands)) {
        m.MouseDown(somewhere, rng() % 2 == 0);
      } else if (pick == std::size(kCommands) + 1) {
        m.DragDrop(somewhere, rng() % 2 == 0);
      } else if (pick == std::size(kCommands) + 2) {
        TSynSearchOptions o =
            (rng() % 2 ? TSynSearchOptions{srReplaceAll} : TSynSearchOptions{srReplace}) |
            (rng() % 2 ? TSynSearchOptions{srBackward} : TSynSearchOptions{0});
        m.FindAndReplace(std::string(1, alphabet[rng() % alphabet.size()]), rng() % 2 ? "" : "QQ",
                         o);
      } else if (pick == std::size(kCommands) + 3) {
        m.SetSelection({1 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % count)},
                       {1 + static_cast<int>(rng() % 8), 1 + static_cast<int>(rng() % count)});
      } else {
        TSynEditorCommand c = kCommands[pick];
        undoing = c == ecUndo || c == ecRedo;
        m.ExecuteCommand(c, alphabet[rng() % alphabet.size()]);
      }
      ExpectConsistent(m, step);
      Lines now = LinesOf(m);
      // Every undo or redo must land on a text seen earlier. A text never seen means it stopped
      // between the parts of one step.
      if (undoing) {
        ASSERT_TRUE(seen.count(now))
            << "seed " << seed << " step " << step << ": undo or redo stopped inside a step";
      }
      seen.insert(now);
    }
    // Steps undone at the end are taken again first, so that the whole history is on one list.
    while (m.Document().CanRedo()) m.Redo();
    // This is the text with the whole history redone. It is compared again after everything is
    // undone and redone.
    const Lines final = LinesOf(m);
    while (m.Document().CanUndo()) m.Undo();
    EXPECT_EQ(LinesOf(m), original) << "seed " << seed;
    ExpectConsistent(m, -1);
    while (m.Document().CanRedo()) m.Redo();
    EXPECT_EQ(LinesOf(m), final) << "seed " << seed;
    ExpectConsistent(m, -2);
  }
}

// Offsets in a text of LF-separated lines.
std::size_t Offset(const std::string& text, TBufferCoord p) {
  std::size_t at = 0;
  // Each earlier line moves past its next LF. In "ab\ncd", position {2,2} gives 3 + 1 = 4, the d.
  for (int l = 1; l < p.Line; ++l) at = text.find('\n', at) + 1;
  return at + static_cast<std::size_t>(p.Char - 1);
}

TEST(SynEditProperty, ReplacingTheSelectionMatchesAString) {
  std::mt19937 rng(11);
  TSynEditModel m;
  test::SetLines(m, {"alpha", "beta", "", "gamma delta"});
  // The reference keeps LF breaks, matching the lines joined with LF below.
  std::string ref = "alpha\nbeta\n\ngamma delta";
  const std::string pieces[] = {"", "x", "\n", "two\nlines", "a\r\nb", "\n\n", "tail\n"};
  for (int step = 0; step < 600; ++step) {
    auto randomPos = [&] {
      // The character runs from 1 to length + 1, so a position may sit just after a line's end but
      // never beyond it.
      int line = 1 + static_cast<int>(rng() % static_cast<unsigned>(m.Document().LineCount()));
      int len = static_cast<int>(m.Document().Line(line - 1).size());
      return TBufferCoord{1 + static_cast<int>(rng() % static_cast<unsigned>(len + 1)), line};
    };
    TBufferCoord a = randomPos(), b = randomPos();
    std::string piece = pieces[rng() % std::size(pieces)];
    m.SetSelection(a, b);
    m.SetSelText(piece);
    // The selection ends may come in either order; the piece goes in at the lower one.
    std::size_t from = Offset(ref, a < b ? a : b), to = Offset(ref, a < b ? b : a);
    std::string lf = piece;
    // The model takes CR LF as a single break, so the reference drops each CR in front of its LF.
    for (std::size_t k; (k = lf.find("\r\n")) != std::string::npos;) lf.erase(k, 1);
    ref.replace(from, to - from, lf);
    std::string got;
    for (int i = 0; i < m.Document().LineCount(); ++i)
      got += std::string(m.Document().Line(i)) + (i + 1 < m.Document().LineCount() ? "\n" : "");
    ASSERT_EQ(got, ref) << "step " << step;
    // The caret ends right after the inserted text.
    ASSERT_EQ(Offset(ref, m.CaretXY()), from + lf.size()) << "step " << step;
    // Above 400 bytes, the first two characters are cut from both the model and the reference, so
    // the text stays bounded.
    if (ref.size() > 400) {
      m.SetSelection({1, 1}, {1, 3});
      m.SetSelText("");
      ref.erase(0, Offset(ref, {1, 3}));
    }
  }
}

}  // namespace
}  // namespace tessary::editor
