// What a screen reader gets from the window: the editor's text, caret and selection as offsets
// over its lines joined by "\n", the events while the user types and undoes, the document's name,
// and names for the toolbar's picture buttons.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "WindowFixture.h"
#include "app/SynMemoAccessible.h"

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

struct TEventSeen {
  QAccessible::Event type = QAccessible::InvalidEvent;
  int position = -1;  // insert / remove / update position, or the cursor position
  QString text;       // inserted or removed text
  int selectionStart = -1, selectionEnd = -1;
};

std::vector<TEventSeen>& Seen() {
  static std::vector<TEventSeen> seen;
  return seen;
}

void Record(QAccessibleEvent* event) {
  TEventSeen seen;
  seen.type = event->type();
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
      seen.position = insert->changePosition();
      seen.text = insert->textInserted();
      break;
    }
    case QAccessible::TextRemoved: {
      auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
      seen.position = remove->changePosition();
      seen.text = remove->textRemoved();
      break;
    }
    case QAccessible::TextUpdated: {
      auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
      seen.position = update->changePosition();
      seen.text = update->textInserted();
      break;
    }
    case QAccessible::TextCaretMoved:
      seen.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
      break;
    case QAccessible::TextSelectionChanged: {
      auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
      seen.selectionStart = selection->selectionStart();
      seen.selectionEnd = selection->selectionEnd();
      break;
    }
    default:
      return;
  }
  Seen().push_back(seen);
}

class AccessibilityTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    wasActive_ = QAccessible::isActive();
    previousHandler_ = QAccessible::installUpdateHandler(Record);
    // As if a screen reader had started: without it Qt sends no event at all.
    platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform_, nullptr);
    platform_->setActive(true);
    Seen().clear();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(previousHandler_);
    if (platform_) platform_->setActive(wasActive_);
    WindowTest::TearDown();
  }

  QAccessibleInterface* Editor() { return QAccessible::queryAccessibleInterface(window_->text_); }
  QAccessibleTextInterface* Text() { return Editor()->textInterface(); }

  // Shows the window with an assistive tool looking at the editor, as a screen reader would.
  TForm1& ShowWatched() {
    TForm1& window = ShowWindow();
    EXPECT_NE(Editor(), nullptr);
    return window;
  }

  // The events of one type seen since the last Clear.
  std::vector<TEventSeen> Of(QAccessible::Event type) {
    std::vector<TEventSeen> found;
    for (const TEventSeen& seen : Seen())
      if (seen.type == type) found.push_back(seen);
    return found;
  }

  bool wasActive_ = false;
  QPlatformAccessibility* platform_ = nullptr;
  QAccessible::UpdateHandler previousHandler_ = nullptr;
};

TEST_F(AccessibilityTest, TheEditorOffersItsTextCaretAndSelection) {
  ShowWindow();
  QAccessibleInterface* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->role(), QAccessible::EditableText);
  EXPECT_TRUE(editor->state().editable);
  EXPECT_TRUE(editor->state().multiLine);
  ASSERT_NE(editor->textInterface(), nullptr);
  ASSERT_NE(editor->editableTextInterface(), nullptr);

  Model().SetText("[ab\tc\r\ndef\r\n\xE9t\xE9\r\n");
  QAccessibleTextInterface* text = Text();
  // Lines joined by "\n", bytes through the code page, tabs as they are.
  EXPECT_EQ(editor->text(QAccessible::Value), QString::fromUtf8("[ab\tc\ndef\n\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(text->characterCount(), 13);
  EXPECT_EQ(text->text(6, 9), "def");

  struct Case {
    TBufferCoord caret;
    int offset;
  };
  const Case cases[] = {
      {{1, 1}, 0}, {{5, 1}, 4},  {{6, 1}, 5},  {{1, 2}, 6},
      {{4, 2}, 9}, {{4, 3}, 13}, {{30, 2}, 9},  // beyond the end of its line: the line's end
  };
  for (const Case& c : cases) {
    Model().SetCaretXY(c.caret);
    EXPECT_EQ(text->cursorPosition(), c.offset) << c.caret.Char << "," << c.caret.Line;
  }
  text->setCursorPosition(7);
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{2, 2}));

  EXPECT_EQ(text->selectionCount(), 0);
  Model().SetSelection({3, 1}, {2, 2});
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 7);
  text->setSelection(0, 6, 13);
  EXPECT_EQ(Model().SelText(), "def\r\n\xE9t\xE9");
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
}

// ---- Boundary queries (textAtOffset and its neighbours) ---------------------------------------

using Boundary = QAccessible::TextBoundaryType;
constexpr Boundary kChar = QAccessible::CharBoundary, kWord = QAccessible::WordBoundary,
                   kSentence = QAccessible::SentenceBoundary, kLine = QAccessible::LineBoundary,
                   kParagraph = QAccessible::ParagraphBoundary, kAll = QAccessible::NoBoundary;
constexpr Boundary kBoundaries[] = {kChar, kWord, kSentence, kLine, kParagraph, kAll};
constexpr TPieceSide kSides[] = {TPieceSide::Before, TPieceSide::At, TPieceSide::After};

// An answer in a form gtest prints: the text, where it starts, where it ends.
using TAnswer = std::tuple<std::string, int, int>;
const TAnswer kNone{"", -1, -1};

TAnswer Ask(QAccessibleTextInterface* text, TPieceSide side, int offset, Boundary boundary) {
  int start = -2, end = -2;
  QString found;
  switch (side) {
    case TPieceSide::Before:
      found = text->textBeforeOffset(offset, boundary, &start, &end);
      break;
    case TPieceSide::At:
      found = text->textAtOffset(offset, boundary, &start, &end);
      break;
    case TPieceSide::After:
      found = text->textAfterOffset(offset, boundary, &start, &end);
      break;
  }
  return {found.toStdString(), start, end};
}

TAnswer Ask(const TPieceSource& source, TPieceSide side, int offset, Boundary boundary) {
  const TTextPiece piece = FindPiece(source, offset, boundary, side);
  return {piece.Text.toStdString(), piece.Start, piece.End};
}

// Lines made on demand from a rule, every character read counted: stands in for the editor's
// text where a test needs more text than memory holds, or to see what a query reads.
class TMadeText : public TPieceSource {
 public:
  // lengths: each line's characters, its break not counted; at: the character in a column.
  TMadeText(std::vector<std::int64_t> lengths, std::function<char(int, std::int64_t)> at)
      : at_(std::move(at)) {
    std::int64_t start = 0;
    for (std::int64_t length : lengths) {
      starts_.push_back(start);
      start += length + 1;
    }
    length_ = int(start - 1);
  }
  int Length() const override { return length_; }
  int LineCount() const override { return int(starts_.size()); }
  int LineAt(std::int64_t offset) const override {
    ++lookUps;
    return int(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  }
  std::int64_t LineStart(int line) const override {
    ++lookUps;
    return starts_[std::size_t(line)];
  }
  QString Characters(std::int64_t start, std::int64_t end) const override {
    EXPECT_LE(0, start);
    EXPECT_LE(start, end);
    EXPECT_LE(end, length_);
    charactersRead += end - start;
    QString text;
    int line = LineAt(start);
    for (std::int64_t at = start; at < end; ++at) {
      while (line + 1 < LineCount() && starts_[std::size_t(line) + 1] <= at) ++line;
      const bool isBreak = line + 1 < LineCount() && at == starts_[std::size_t(line) + 1] - 1;
      text += QChar(isBreak ? '\n' : at_(line, at - starts_[std::size_t(line)]));
    }
    return text;
  }

  mutable std::int64_t charactersRead = 0;
  mutable int lookUps = 0;  // LineAt and LineStart calls

 private:
  std::function<char(int, std::int64_t)> at_;
  std::vector<std::int64_t> starts_;
  int length_ = 0;
};

TMadeText MadeOf(const std::vector<std::string>& lines) {
  std::vector<std::int64_t> lengths;
  for (const std::string& line : lines) lengths.push_back(std::int64_t(line.size()));
  return TMadeText(lengths, [lines](int line, std::int64_t column) {
    return lines[std::size_t(line)][std::size_t(column)];
  });
}

TEST_F(AccessibilityTest, BoundaryQueriesAtTheStartAtLineEndsAndAtTheEnd) {
  ShowWindow();
  Model().SetText("[one two, three.  Four?\r\n\r\nlast line\r\n");
  QAccessibleTextInterface* text = Text();
  // "[one two, three.  Four?" 0-23 and its break at 23, the empty line's break at 24,
  // "last line" 25-34, the end.
  ASSERT_EQ(text->characterCount(), 34);
  const TAnswer first{"[one two, three.  Four?\n", 0, 24}, empty{"\n", 24, 25},
      last{"last line", 25, 34}, all{"[one two, three.  Four?\n\nlast line", 0, 34};
  struct Case {
    int offset;
    Boundary boundary;
    TAnswer before, at, after;
  };
  const Case cases[] = {
      // The first character of every FXT text is "[": a piece of its own before the first word.
      {0, kChar, kNone, {"[", 0, 1}, {"o", 1, 2}},
      {0, kWord, kNone, {"[", 0, 1}, {"one ", 1, 5}},
      {0, kSentence, kNone, {"[one two, three.  ", 0, 18}, {"Four?\n", 18, 24}},
      {0, kLine, kNone, first, empty},
      {0, kParagraph, kNone, first, empty},
      {0, kAll, kNone, all, kNone},
      // Inside a word: the blanks and punctuation after a word go with it.
      {7, kWord, {"one ", 1, 5}, {"two, ", 5, 10}, {"three.  ", 10, 18}},
      {16, kWord, {"two, ", 5, 10}, {"three.  ", 10, 18}, {"Four?\n", 18, 24}},
      // At a line's end: the break belongs to the line and to its last word and sentence.
      {23, kChar, {"?", 22, 23}, {"\n", 23, 24}, {"\n", 24, 25}},
      {23, kWord, {"three.  ", 10, 18}, {"Four?\n", 18, 24}, empty},
      {23, kSentence, {"[one two, three.  ", 0, 18}, {"Four?\n", 18, 24}, empty},
      {23, kLine, kNone, first, empty},
      // An empty line is its break, for every kind of piece.
      {24, kWord, {"Four?\n", 18, 24}, empty, {"last ", 25, 30}},
      {24, kSentence, {"Four?\n", 18, 24}, empty, last},
      {24, kLine, first, empty, last},
      // Just past a break.
      {25, kChar, {"\n", 24, 25}, {"l", 25, 26}, {"a", 26, 27}},
      {25, kWord, empty, {"last ", 25, 30}, {"line", 30, 34}},
      {25, kSentence, empty, last, kNone},
      {25, kLine, empty, last, kNone},
      // The end, where the caret stands after the last character: no character there, the last
      // word and line otherwise; -1 stands for the end.
      {34, kChar, {"e", 33, 34}, kNone, kNone},
      {34, kWord, {"last ", 25, 30}, {"line", 30, 34}, kNone},
      {34, kSentence, empty, last, kNone},
      {34, kLine, empty, last, kNone},
      {34, kAll, kNone, all, kNone},
      {-1, kChar, {"e", 33, 34}, kNone, kNone},
      {-1, kWord, {"last ", 25, 30}, {"line", 30, 34}, kNone},
      {-1, kLine, empty, last, kNone},
      {33, kChar, {"n", 32, 33}, {"e", 33, 34}, kNone},
      // Outside the text there is nothing.
      {35, kChar, kNone, kNone, kNone},
      {35, kWord, kNone, kNone, kNone},
      {35, kLine, kNone, kNone, kNone},
      {-3, kWord, kNone, kNone, kNone},
      {-3, kLine, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", boundary " << c.boundary);
    EXPECT_EQ(Ask(text, TPieceSide::Before, c.offset, c.boundary), c.before);
    EXPECT_EQ(Ask(text, TPieceSide::At, c.offset, c.boundary), c.at);
    EXPECT_EQ(Ask(text, TPieceSide::After, c.offset, c.boundary), c.after);
  }

  // -2 is the caret, by Qt's convention.
  Model().SetCaretXY({3, 3});
  EXPECT_EQ(Ask(text, TPieceSide::At, -2, kWord), (TAnswer{"last ", 25, 30}));
  EXPECT_EQ(Ask(text, TPieceSide::Before, -2, kLine), empty);
}

TEST_F(AccessibilityTest, BoundaryQueriesOnAnEmptyTextAndAnEmptyLastLine) {
  ShowWindow();
  QAccessibleTextInterface* text = Text();
  Model().SetText("");
  ASSERT_EQ(text->characterCount(), 0);
  for (Boundary boundary : kBoundaries) {
    for (TPieceSide side : kSides) {
      for (int offset : {0, -1, 1}) {
        EXPECT_EQ(Ask(text, side, offset, boundary), kNone)
            << "boundary " << boundary << ", side " << int(side) << ", offset " << offset;
      }
    }
  }

  // An empty last line is a place the caret can be: the empty piece where it starts.
  Model().SetText("[ab\r\n\r\n");
  ASSERT_EQ(text->characterCount(), 4);
  const TAnswer end{"", 4, 4};
  for (Boundary boundary : {kWord, kSentence, kLine}) {
    SCOPED_TRACE(::testing::Message() << "boundary " << boundary);
    EXPECT_EQ(Ask(text, TPieceSide::At, 4, boundary), end);
    EXPECT_EQ(Ask(text, TPieceSide::After, 4, boundary), kNone);
    EXPECT_EQ(Ask(text, TPieceSide::After, 3, boundary), end);
  }
  EXPECT_EQ(Ask(text, TPieceSide::Before, 4, kWord), (TAnswer{"ab\n", 1, 4}));
  EXPECT_EQ(Ask(text, TPieceSide::Before, 4, kLine), (TAnswer{"[ab\n", 0, 4}));
  EXPECT_EQ(Ask(text, TPieceSide::At, 4, kChar), kNone);
  EXPECT_EQ(Ask(text, TPieceSide::Before, 4, kChar), (TAnswer{"\n", 3, 4}));
}

// The pieces of each kind cut the text into consecutive spans: the one at an offset holds it and
// is the same from any offset inside it, the one before ends where it starts, and the one after
// starts where it ends. Checked at every offset of texts with blank lines, runs of blanks and
// punctuation between words, and around the stretches of a line longer than two of them.
TEST(AccessibleTextPieces, PiecesCutTheTextIntoConsecutiveSpans) {
  const std::string longLine = [] {
    std::string line;
    for (int i = 0; line.size() < std::size_t(kPieceStretch) * 2 + 100; ++i)
      line += i % 9 == 8 ? "end. Then " : "words, and more ";
    return line;
  }();
  // One sentence longer than two stretches: cut at their ends alone.
  std::string longSentence;
  while (longSentence.size() < std::size_t(kPieceStretch) * 2 + 100) longSentence += "and so on ";
  const std::vector<std::vector<std::string>> texts = {
      {"[one two, three.  Four?", "", "last line"},
      {"[", "", "", "  lead and trail  ", "x"},
      {"[ab", ""},
      {"[a", longLine, "after"},
      {"[b", longSentence},
  };
  for (const std::vector<std::string>& lines : texts) {
    const TMadeText text = MadeOf(lines);
    const int length = text.Length();
    const QString whole = text.Characters(0, length);
    std::vector<int> offsets;
    for (int offset = 0; offset <= length; ++offset) {
      // Every offset of the short texts; of the long one, its ends, around the ends of the
      // stretches of its long line (which starts at 3), and a sample.
      const int inStretch = (offset - 3) % kPieceStretch;
      const bool nearStretchEnd = inStretch < 4 || inStretch >= kPieceStretch - 4;
      if (length < 200 || offset < 40 || offset > length - 40 || nearStretchEnd ||
          offset % 997 == 0)
        offsets.push_back(offset);
    }
    for (Boundary boundary : {kChar, kWord, kSentence, kLine}) {
      SCOPED_TRACE(::testing::Message()
                   << "boundary " << boundary << ", text of " << lines.size() << " lines");
      for (int offset : offsets) {
        const TTextPiece at = FindPiece(text, offset, boundary, TPieceSide::At);
        const TTextPiece before = FindPiece(text, offset, boundary, TPieceSide::Before);
        const TTextPiece after = FindPiece(text, offset, boundary, TPieceSide::After);
        if (boundary == kChar && offset == length) {
          EXPECT_EQ(at.Start, -1);
          EXPECT_EQ(before.End, length);
          continue;
        }
        ASSERT_LE(at.Start, offset) << offset;
        ASSERT_TRUE(offset < at.End || at.End == length) << offset;
        EXPECT_EQ(at.Text, whole.mid(at.Start, at.End - at.Start)) << offset;
        // Found the same from anywhere inside it, however the stretches fall.
        for (int inside : {at.Start, std::max(at.Start, at.End - 1)}) {
          const TTextPiece again = FindPiece(text, inside, boundary, TPieceSide::At);
          EXPECT_EQ(std::pair(again.Start, again.End), std::pair(at.Start, at.End)) << offset;
        }
        if (before.Start >= 0) {
          EXPECT_EQ(before.End, at.Start) << offset;
          EXPECT_EQ(before.Text, whole.mid(before.Start, before.End - before.Start)) << offset;
        } else {
          EXPECT_EQ(at.Start, 0) << offset;
        }
        if (after.Start >= 0) {
          EXPECT_EQ(after.Start, at.End) << offset;
          EXPECT_EQ(after.Text, whole.mid(after.Start, after.End - after.Start)) << offset;
        } else {
          EXPECT_EQ(at.End, length) << offset;
        }
      }
    }
  }
}

// Words and sentences in a line of a gigabyte: found in the stretch around the offset, the rest
// of the line never read.
TEST(AccessibleTextPieces, AGiantLineIsReadAStretchAtATime) {
  // Words of nine letters and a blank; every fifth ends a sentence, the next one capitalised.
  const TMadeText text({1'000'000'000}, [](int, std::int64_t column) {
    if (column % 50 == 48) return '.';
    if (column % 10 == 9) return ' ';
    return column % 50 == 0 ? 'A' : char('a' + column % 10);
  });
  struct Case {
    int offset;
    Boundary boundary;
    TAnswer before, at, after;
  };
  const Case cases[] = {
      {500'000'003,
       kWord,
       {"abcdefgh. ", 499'999'990, 500'000'000},
       {"Abcdefghi ", 500'000'000, 500'000'010},
       {"abcdefghi ", 500'000'010, 500'000'020}},
      {500'000'003,
       kSentence,
       {"Abcdefghi abcdefghi abcdefghi abcdefghi abcdefgh. ", 499'999'950, 500'000'000},
       {"Abcdefghi abcdefghi abcdefghi abcdefghi abcdefgh. ", 500'000'000, 500'000'050},
       {"Abcdefghi abcdefghi abcdefghi abcdefghi abcdefgh. ", 500'000'050, 500'000'100}},
      {500'000'003,
       kChar,
       {"c", 500'000'002, 500'000'003},
       {"d", 500'000'003, 500'000'004},
       {"e", 500'000'004, 500'000'005}},
      // A stretch ends at 30,518 stretches from the line's start, inside a word: that word is two
      // pieces there, the same from either side.
      {500'006'911,
       kWord,
       {"Abcdefghi ", 500'006'900, 500'006'910},
       {"ab", 500'006'910, 500'006'912},
       {"cdefghi ", 500'006'912, 500'006'920}},
      {500'006'912,
       kWord,
       {"ab", 500'006'910, 500'006'912},
       {"cdefghi ", 500'006'912, 500'006'920},
       {"abcdefghi ", 500'006'920, 500'006'930}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", boundary " << c.boundary);
    text.charactersRead = 0;
    EXPECT_EQ(Ask(text, TPieceSide::Before, c.offset, c.boundary), c.before);
    EXPECT_EQ(Ask(text, TPieceSide::At, c.offset, c.boundary), c.at);
    EXPECT_EQ(Ask(text, TPieceSide::After, c.offset, c.boundary), c.after);
    // Before and after each look at two stretches; at, at one.
    EXPECT_LE(text.charactersRead, 5 * kPieceStretch + 1000);
  }
}

// The line of an FXT list a far query lands on, counted from 1.
std::string FarLine(int n) {
  return "[line " + std::to_string(n) + ". Next";
}

// What a query around line n answers, worked out from the line's own text.
struct TFarLine {
  int start;  // where line n starts
  std::string text;
  int Column(const char* part) const { return start + int(text.find(part)); }
};

TFarLine FarLineAt(int n) {
  int start = 0;
  // Lines 1 to 9 are 14 characters with their break, 10 to 99 15, and so on.
  for (int i = 1, digits = 1, next = 10; i < n; ++i) {
    if (i == next) ++digits, next *= 10;
    start += 13 + digits;
  }
  return {start, FarLine(n)};
}

TEST(AccessibleTextPieces, AFarLineIsFoundWithoutReadingTheLinesBeforeIt) {
  constexpr int kLines = 2'000'000;
  std::vector<std::int64_t> lengths;
  for (int n = 1; n <= kLines; ++n) lengths.push_back(std::int64_t(FarLine(n).size()));
  std::string cached;
  int cachedLine = -1;
  const TMadeText text(lengths, [&](int line, std::int64_t column) {
    if (line != cachedLine) cached = FarLine(line + 1), cachedLine = line;
    return cached[std::size_t(column)];
  });
  const TFarLine far = FarLineAt(1'900'000);
  ASSERT_EQ(text.LineStart(1'899'999), far.start);
  const int offset = far.Column("00.");
  for (Boundary boundary : {kChar, kWord, kSentence, kLine}) {
    for (TPieceSide side : kSides) {
      text.charactersRead = 0;
      text.lookUps = 0;
      const TAnswer answer = Ask(text, side, offset, boundary);
      EXPECT_NE(answer, kNone);
      // The line there and its neighbours at most, each found by a search, not a walk.
      EXPECT_LE(text.charactersRead, 3 * 20) << "boundary " << boundary << ", side " << int(side);
      EXPECT_LE(text.lookUps, 16) << "boundary " << boundary << ", side " << int(side);
    }
  }
}

TEST_F(AccessibilityTest, BoundaryQueriesFarDownATwoMillionLineDocument) {
  ShowWindow();
  constexpr int kLines = 2'000'000;
  std::string document;
  for (int n = 1; n <= kLines; ++n) document += FarLine(n) + "\r\n";
  Model().SetText(document);
  document.clear();
  QAccessibleTextInterface* text = Text();
  const TFarLine last = FarLineAt(kLines);
  ASSERT_EQ(text->characterCount(), last.start + int(last.text.size()));

  // "[line 1900000. Next": "[", "line ", "1900000. ", "Next" and the break; two sentences.
  const TFarLine far = FarLineAt(1'900'000), before = FarLineAt(1'899'999),
                 after = FarLineAt(1'900'001);
  const int lineEnd = far.start + int(far.text.size());
  const TAnswer line{far.text + "\n", far.start, lineEnd + 1};
  const TAnswer number{"1900000. ", far.Column("1900000"), far.Column("Next")};
  const TAnswer next{"Next\n", far.Column("Next"), lineEnd + 1};
  const TAnswer firstSentence{"[line 1900000. ", far.start, far.Column("Next")};
  const TAnswer lineBefore{before.text + "\n", before.start, far.start};
  const TAnswer lineAfter{after.text + "\n", after.start, after.start + int(after.text.size()) + 1};
  struct Case {
    int offset;
    Boundary boundary;
    TAnswer before, at, after;
  };
  const Case cases[] = {
      {far.Column("00."),
       kChar,
       {"0", far.Column("00.") - 1, far.Column("00.")},
       {"0", far.Column("00."), far.Column("00.") + 1},
       {"0", far.Column("0."), far.Column(".")}},
      {far.Column("00."),
       kWord,
       {"line ", far.Column("line"), far.Column("1900000")},
       number,
       next},
      {far.Column("00."),
       kSentence,
       {"Next\n", before.Column("Next"), far.start},
       firstSentence,
       next},
      {far.Column("00."), kLine, lineBefore, line, lineAfter},
      {far.Column("00."), kParagraph, lineBefore, line, lineAfter},
      {far.start,
       kWord,
       {"Next\n", before.Column("Next"), far.start},
       {"[", far.start, far.start + 1},
       {"line ", far.start + 1, far.Column("1900000")}},
      {lineEnd,
       kChar,
       {"t", lineEnd - 1, lineEnd},
       {"\n", lineEnd, lineEnd + 1},
       {"[", lineEnd + 1, lineEnd + 2}},
      {lineEnd, kWord, number, next, {"[", after.start, after.start + 1}},
      {lineEnd,
       kSentence,
       firstSentence,
       next,
       {"[line 1900001. ", after.start, after.Column("Next")}},
      {lineEnd, kLine, lineBefore, line, lineAfter},
      {lineEnd + 1,
       kLine,
       line,
       lineAfter,
       {FarLine(1'900'002) + "\n", FarLineAt(1'900'002).start, FarLineAt(1'900'003).start}},
      // The last line, at the end of the text.
      {text->characterCount(),
       kLine,
       {FarLine(kLines - 1) + "\n", FarLineAt(kLines - 1).start, last.start},
       {last.text, last.start, text->characterCount()},
       kNone},
      {text->characterCount(),
       kWord,
       {"2000000. ", last.Column("2000000"), last.Column("Next")},
       {"Next", last.Column("Next"), text->characterCount()},
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", boundary " << c.boundary);
    EXPECT_EQ(Ask(text, TPieceSide::Before, c.offset, c.boundary), c.before);
    EXPECT_EQ(Ask(text, TPieceSide::At, c.offset, c.boundary), c.at);
    EXPECT_EQ(Ask(text, TPieceSide::After, c.offset, c.boundary), c.after);
  }
  // The whole text is too long to hand over in one piece.
  EXPECT_EQ(Ask(text, TPieceSide::At, 0, kAll), kNone);
}

TEST_F(AccessibilityTest, CharacterRectanglesAndPointsMeet) {
  ShowWindow();
  Model().SetText("[a\tb\r\nsecond\r\n");
  QAccessibleTextInterface* text = Text();
  TSynMemo& memo = *window_->text_;
  for (int offset : {0, 3, 7, 10}) {
    const QRect cell = text->characterRect(offset);
    ASSERT_FALSE(cell.isEmpty()) << offset;
    EXPECT_EQ(text->offsetAtPoint(cell.center()), offset) << offset;
  }
  // The b behind the tab stands in display column 9, the second line's "c" in column 3.
  const QPoint b = memo.viewport()->mapToGlobal(memo.PointOf({4, 1}).toPoint());
  EXPECT_NEAR(text->characterRect(3).left(), b.x(), 1);
  const QPoint c = memo.viewport()->mapToGlobal(memo.PointOf({3, 2}).toPoint());
  EXPECT_NEAR(text->characterRect(7).left(), c.x(), 1);
  EXPECT_EQ(text->characterRect(7).top(), c.y());
  // Outside the text area there is no character.
  EXPECT_EQ(text->offsetAtPoint(memo.viewport()->mapToGlobal(QPoint(-20, -20))), -1);
}

TEST_F(AccessibilityTest, TypingAndUndoingSendTextAndCaretEvents) {
  ShowWatched();
  Model().SetText("[abc\r\ndef\r\n");
  Model().SetCaretXY({3, 2});
  Seen().clear();

  Type("x");
  std::vector<TEventSeen> inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, 7);
  EXPECT_EQ(inserted[0].text, "x");
  ASSERT_FALSE(Of(QAccessible::TextCaretMoved).empty());
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, 8);

  Seen().clear();
  Key(Qt::Key_Return);
  inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, 8);
  EXPECT_EQ(inserted[0].text, "\n");
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, 9);

  Seen().clear();
  Key(Qt::Key_Backspace);
  std::vector<TEventSeen> removed = Of(QAccessible::TextRemoved);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].position, 8);
  EXPECT_EQ(removed[0].text, "\n");

  Seen().clear();
  Key(Qt::Key_Z, Qt::ControlModifier);  // the line break comes back
  Key(Qt::Key_Z, Qt::ControlModifier);  // and goes
  Key(Qt::Key_Z, Qt::ControlModifier);  // the x goes
  EXPECT_EQ(Lines(), "[abc|def");
  inserted = Of(QAccessible::TextInserted);
  removed = Of(QAccessible::TextRemoved);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].text, "\n");
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].text, "\n");
  EXPECT_EQ(removed[1].position, 7);
  EXPECT_EQ(removed[1].text, "x");
  EXPECT_EQ(Of(QAccessible::TextCaretMoved).back().position, Text()->cursorPosition());

  // A replaced selection: the old text removed, the new one inserted, at the same place.
  Model().SetSelection({2, 1}, {4, 1});
  Seen().clear();
  Type("Z");
  removed = Of(QAccessible::TextRemoved);
  inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(removed.size(), 1u);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(removed[0].position, 1);
  EXPECT_EQ(removed[0].text, "ab");
  EXPECT_EQ(inserted[0].position, 1);
  EXPECT_EQ(inserted[0].text, "Z");
}

TEST_F(AccessibilityTest, SelectingSendsSelectionEvents) {
  ShowWatched();
  Model().SetText("[abc\r\ndef\r\n");
  Model().SetCaretXY({2, 1});
  Seen().clear();
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  const std::vector<TEventSeen> selected = Of(QAccessible::TextSelectionChanged);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0].selectionStart, 1);
  EXPECT_EQ(selected[0].selectionEnd, 2);
  EXPECT_EQ(selected[1].selectionStart, 1);
  EXPECT_EQ(selected[1].selectionEnd, 7);
  // Nothing was typed, so nothing was said to change in the text.
  EXPECT_TRUE(Of(QAccessible::TextInserted).empty());
  EXPECT_TRUE(Of(QAccessible::TextRemoved).empty());
}

TEST_F(AccessibilityTest, AssistiveToolsCanEditTheText) {
  ShowWindow();
  Model().SetText("[abc\r\ndef\r\n");
  QAccessibleEditableTextInterface* edit = Editor()->editableTextInterface();
  edit->insertText(4, "1\n2");
  EXPECT_EQ(Lines(), "[abc1|2|def");
  edit->deleteText(0, 1);
  EXPECT_EQ(Lines(), "abc1|2|def");
  edit->replaceText(7, 9, "D");
  EXPECT_EQ(Lines(), "abc1|2|Df");
  EXPECT_TRUE(Model().Document().CanUndo());
  // Editing does not change the user's selection mode.
  Model().SetSelectionMode(editor::smColumn);
  edit->insertText(0, "[");
  EXPECT_EQ(Model().SelectionMode(), editor::smColumn);
  EXPECT_EQ(Lines(), "[abc1|2|Df");
}

TEST_F(AccessibilityTest, ALongDocumentIsOfferedWhole) {
  ShowWatched();
  constexpr int kLines = 20000;
  std::string text = "[";
  std::vector<int> starts;  // each line's offset, counted here
  int offset = 0;
  for (int i = 1; i <= kLines; ++i) {
    std::string line = i == 1 ? "[" : "";
    line.append("line ").append(std::to_string(i));
    starts.push_back(offset);
    offset += int(line.size()) + 1;
    text += "line " + std::to_string(i) + "\r\n";
  }
  Model().SetText(text);
  QAccessibleTextInterface* access = Text();
  EXPECT_EQ(access->characterCount(), offset - 1);

  // Any line, read by its offset from the start of the document.
  for (int line : {1, 2, 9999, kLines}) {
    const QString expected = (line == 1 ? QString("[") : QString()) + QString("line %1").arg(line);
    const int at = starts[std::size_t(line - 1)];
    EXPECT_EQ(access->text(at, at + int(expected.size())), expected) << line;
    int start = -1, end = -1;
    const QString withBreak = line == kLines ? expected : expected + "\n";
    EXPECT_EQ(access->textAtOffset(at + 2, QAccessible::LineBoundary, &start, &end), withBreak);
    EXPECT_EQ(start, at);
  }

  // The caret moving far does not change the text: a move is told as a move.
  Seen().clear();
  Model().SetCaretXY({1, 15007});
  EXPECT_TRUE(Of(QAccessible::TextUpdated).empty());
  EXPECT_TRUE(Of(QAccessible::TextInserted).empty());
  const int caret = access->cursorPosition();
  EXPECT_EQ(caret, starts[15006]);

  // Typing there reports at the document's offsets.
  Seen().clear();
  Type("x");
  const std::vector<TEventSeen> inserted = Of(QAccessible::TextInserted);
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].position, caret);
  EXPECT_EQ(access->text(caret, caret + 2), "xl");
  EXPECT_EQ(access->characterCount(), offset);
}

TEST_F(AccessibilityTest, AColumnBlockIsOneSelectionALine) {
  ShowWatched();
  Model().SetText("[abcdef\r\nab\r\n\tabcdef\r\n");
  Model().SetSelectionMode(editor::smColumn);
  // Display columns 2 to 10 on three lines: "abcdef", a line too short, and a line whose tab
  // covers columns 1 to 8.
  Model().SetSelection({2, 1}, {3, 3});
  QAccessibleTextInterface* text = Text();
  ASSERT_EQ(text->selectionCount(), 3);
  struct Case {
    int index, start, end;
  };
  // "[abcdef" 0-7, "ab" 8-10, "\tabcdef" 11-18.
  // The tab the block begins inside is taken in whole.
  const Case cases[] = {{0, 1, 7}, {1, 9, 10}, {2, 11, 13}};
  for (const Case& c : cases) {
    int start = -1, end = -1;
    text->selection(c.index, &start, &end);
    EXPECT_EQ(start, c.start) << c.index;
    EXPECT_EQ(end, c.end) << c.index;
  }
  int start = -1, end = -1;
  text->selection(3, &start, &end);
  EXPECT_EQ(start, end);

  // A stream selection stays one, however many lines it covers.
  Model().SetSelectionMode(editor::smNormal);
  Model().SetSelection({2, 1}, {4, 3});
  EXPECT_EQ(text->selectionCount(), 1);
}

TEST_F(AccessibilityTest, TheCaretPastALinesEndShowsItsColumnInItsRectangle) {
  ShowWindow();
  Model().SetText("[ab\r\nsecond\r\n");
  QAccessibleTextInterface* text = Text();
  TSynMemo& memo = *window_->text_;
  const QRect end = text->characterRect(3);  // the break after "[ab"
  for (int column : {4, 9, 20}) {
    Model().SetCaretXY({column, 1});
    // The same offset for every column past the end, each at its own place on the screen.
    EXPECT_EQ(text->cursorPosition(), 3) << column;
    const QPoint corner = memo.viewport()->mapToGlobal(memo.PointOf({column, 1}).toPoint());
    EXPECT_NEAR(text->characterRect(3).left(), corner.x(), 1) << column;
    EXPECT_EQ(text->characterRect(3).top(), end.top()) << column;
  }
  // Another offset is where its character is, whatever the caret does.
  EXPECT_EQ(text->characterRect(4).top(), end.top() + memo.LineHeight());
}

TEST_F(AccessibilityTest, TheEditorIsDescribedByTheDocumentsName) {
  TForm1& window = ShowWindow();
  EXPECT_EQ(Editor()->text(QAccessible::Description), "unsaved text");
  const QString opened = WriteFxt("opened.fxt", "[one\r\n");
  const QString dropped = WriteFxt("dropped.fxt", "[two\r\n");
  const QString savedAs = dir_.filePath("saved.fxt");
  TSaveDialog::SetHook([&](const QString&) { return std::optional<QString>(savedAs); });
  // Every way the document gets its name, each after an edit: the name, the description and the
  // saved state change together.
  const struct {
    const char* what;
    std::function<void()> run;
    QString name;
  } cases[] = {
      {"open", [&] { window.LoadFxtFile(opened); }, opened},
      {"drop", [&] { DropOn(window.text_, {dropped}); }, dropped},
      {"save as", [&] { window.FileSaveAsItem->trigger(); }, savedAs},
      {"save", [&] { window.FileSaveItem->trigger(); }, savedAs},
      {"new", [&] { window.FileNewItem->trigger(); }, "unsaved text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model().ExecuteCommand(editor::ecEditorBottom);
    Model().ExecuteCommand(editor::ecChar, 'x');
    ASSERT_TRUE(Model().Document().Modified());
    c.run();
    EXPECT_EQ(CurrentFileName, c.name);
    EXPECT_EQ(Editor()->text(QAccessible::Description), c.name);
    EXPECT_FALSE(Model().Document().Modified());
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AccessibilityTest, ToolbarButtonsHaveSpokenNames) {
  TForm1& window = ShowWindow();
  const std::pair<QToolButton*, const char*> buttons[] = {
      {window.openbutton, "Open"}, {window.savebutton, "Save"}, {window.undobutton, "Undo"},
      {window.redobutton, "Redo"}, {window.cut, "Cut"},         {window.copy, "Copy"},
      {window.paste, "Paste"},     {window.findbutton, "Find"}, {window.replacebutton, "Replace"},
  };
  for (const auto& [button, name] : buttons) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr) << name;
    EXPECT_EQ(access->text(QAccessible::Name), name);
    // Named without a tooltip: the window shows none.
    EXPECT_TRUE(button->toolTip().isEmpty()) << name;
  }
}

}  // namespace
}  // namespace tessary::app::testing
