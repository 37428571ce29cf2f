// The line list and the model's loading and saving: cutting rules, all-or-nothing loads,
// what a load resets, the saved text stream.
#include <gtest/gtest.h>

#include <random>

#include "ModelTestUtil.h"
#include "StorePartsForTests.h"
#include "editor/GapBuffer.h"
#include "editor/SynLines.h"

namespace tessary::editor {
namespace {

using test::LinesOf;
using Lines = std::vector<std::string>;

struct CutCase {
  const char* name;
  std::string text;
  Lines lines;
};

TEST(SynLinesLoad, CutsTextIntoLines) {
  const CutCase cases[] = {
      {"empty text gives no lines", "", {}},
      {"final LF adds no empty line", "A\nB\n", {"A", "B"}},
      {"two LF make an empty line", "A\n\nB", {"A", "", "B"}},
      {"CR LF ends one line", "A\r\nB", {"A", "B"}},
      {"lone CR ends a line", "A\rB", {"A", "B"}},
      {"LF CR ends two lines", "A\n\rB", {"A", "", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"last line without break", "A", {"A"}},
      {"a lone break is one empty line", "\n", {""}},
      {"two CR LF", "\r\n\r\n", {"", ""}},
      {"NUL ends the text", test::Bytes("A\nB\0C\nD", 7), {"A", "B"}},
      {"NUL first gives nothing", test::Bytes("\0AB", 3), {}},
      {"NUL after a break", test::Bytes("A\r\n\0B", 5), {"A"}},
      {"tabs, blanks and high bytes stay", "\tA \x80\xff  \n", {"\tA \x80\xff  "}},
  };
  for (const CutCase& c : cases) {
    TSynEditModel m;
    m.SetText(c.text);
    EXPECT_EQ(LinesOf(m), c.lines) << c.name;
  }
}

// The cutting rules read byte by byte, to hold the vectorised cutter against.
Lines CutPlainly(const std::string& text) {
  Lines lines;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    std::size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\0') ++i;
    lines.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

TEST(SynLinesLoad, RandomTextsCutAsTheRulesSay) {
  std::mt19937 rng(5);
  const char bytes[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', '\t', '\xff'};
  for (int round = 0; round < 1000; ++round) {
    // Every other text has breaks one byte in about thirty, so that lines run across the
    // sixteen-byte steps of the cutter and end anywhere in them.
    const bool longLines = round % 2 == 1;
    std::string text(rng() % (longLines ? 200 : 40), ' ');
    for (char& c : text) {
      c = bytes[rng() % std::size(bytes)];
      if (longLines && (c == '\r' || c == '\n') && rng() % 8 != 0) c = 'a';
    }
    if (round % 10 == 0 && !text.empty()) text[rng() % text.size()] = '\0';
    TSynEditModel m;
    m.SetText(text);
    ASSERT_EQ(LinesOf(m), CutPlainly(text)) << round;
    // The text saving writes loads back to the same lines.
    const std::string saved = m.Document().Text();
    TMemoryStream s;
    s.WriteBuffer(saved.data(), static_cast<std::int64_t>(saved.size()));
    s.SetPosition(0);
    TSynEditModel again;
    again.LoadFromStream(s);
    ASSERT_EQ(LinesOf(again), LinesOf(m)) << round;
  }
}

TEST(SynLinesLoad, ReadsFromTheStreamPosition) {
  TMemoryStream s;
  s.WriteBuffer("skip\nA\nB", 8);
  s.SetPosition(5);
  TSynEditModel m;
  m.LoadFromStream(s);
  EXPECT_EQ(LinesOf(m), (Lines{"A", "B"}));

  TMemoryStream t;
  t.WriteBuffer("skip\nC\rD\n", 9);
  t.SetPosition(5);
  m.LoadFromMemoryStream(t);
  EXPECT_EQ(LinesOf(m), (Lines{"C", "D"}));
  EXPECT_EQ(t.Size(), 0);
}

// A stream whose medium fails after some bytes.
class TFailingStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (pos_ >= 4) throw EReadError();
    std::int64_t n = std::min<std::int64_t>(count, 4 - pos_);
    std::memset(buffer, 'x', static_cast<std::size_t>(n));
    pos_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::soEnd) return 1000;
    if (origin == TSeekOrigin::soBeginning) pos_ = offset;
    return pos_;
  }

 private:
  std::int64_t pos_ = 0;
};

TEST(SynLinesLoad, FailedLoadKeepsEverything) {
  TSynEditModel m;
  test::SetLines(m, {"keep", "these"});
  m.SetCaretXY({3, 2});
  m.ExecuteCommand(ecChar, 'z');
  TFailingStream bad;
  EXPECT_THROW(m.LoadFromStream(bad), EReadError);
  EXPECT_EQ(LinesOf(m), (Lines{"keep", "thzese"}));
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{4, 2}));
  EXPECT_TRUE(m.Document().CanUndo());
}

TEST(SynLinesLoad, ResetsHistoryCaretAndViewOnlyWhenLinesWereHeld) {
  TSynEditModel m;
  m.SetWindowSize(3, 10);
  test::SetLines(m, {"a", "b", "c", "d", "e", "f"});
  m.SetCaretXY({40, 6});
  m.ExecuteCommand(ecChar, 'x');
  ASSERT_GT(m.TopLine(), 1);
  ASSERT_GT(m.LeftChar(), 1);
  m.SetBookmark(2, {1, 4});
  m.ExecuteCommand(ecToggleMode);
  m.SetModified(true);

  m.SetText("new\n");
  EXPECT_FALSE(m.Document().CanUndo());
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 1}));
  EXPECT_FALSE(m.SelAvail());
  EXPECT_EQ(m.TopLine(), 1);
  EXPECT_EQ(m.LeftChar(), 1);
  EXPECT_TRUE(m.Document().Modified()) << "loading leaves the flag to its caller";
  TBufferCoord b;
  EXPECT_TRUE(m.Document().GetBookmark(2, b)) << "bookmarks last";
  EXPECT_FALSE(m.InsertMode()) << "the typing mode lasts";

  // From an empty list a load only fills in the lines: typing and undoing it leaves no line
  // but a redo step and a caret that a load must keep.
  m.Clear();
  ASSERT_EQ(m.Document().LineCount(), 0);
  m.ExecuteCommand(ecChar, 'q');
  m.Undo();
  ASSERT_EQ(m.Document().LineCount(), 0);
  ASSERT_TRUE(m.Document().CanRedo());
  m.MouseDown({7, 1}, false);
  m.SetText("A\nB\n");
  EXPECT_EQ(LinesOf(m), (Lines{"A", "B"}));
  EXPECT_TRUE(m.Document().CanRedo());
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{7, 1}));
}

TEST(SynLinesLoad, ClearFollowsTheNewCommandRules) {
  TSynEditModel m;
  test::SetLines(m, {"abc", "def"});
  m.SetCaretXY({2, 2});
  m.ExecuteCommand(ecChar, 'x');
  m.Clear();
  EXPECT_EQ(m.Document().LineCount(), 0);
  EXPECT_FALSE(m.Document().CanUndo());
  EXPECT_EQ(m.CaretXY(), (TBufferCoord{1, 1}));
  // Typing into a document with no lines makes its first line; undo takes it away again.
  m.ExecuteCommand(ecChar, 'a');
  EXPECT_EQ(LinesOf(m), (Lines{"a"}));
  m.Undo();
  EXPECT_EQ(m.Document().LineCount(), 0);
  m.Redo();
  EXPECT_EQ(LinesOf(m), (Lines{"a"}));
}

TEST(SynLinesSave, WritesEachLineWithCrLf) {
  struct {
    Lines lines;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"A", "", "B\t "}, "A\r\n\r\nB\t \r\n"},
      {{"\x80\x81\xff"}, "\x80\x81\xff\r\n"},
  };
  for (const auto& c : cases) {
    TSynEditModel m;
    if (c.lines.empty()) {
      m.Clear();
    } else {
      test::SetLines(m, c.lines);
    }
    EXPECT_EQ(m.Document().Text(), c.text);
    // A line-mode selection of every line is the same text (one empty line has nothing to
    // select).
    if (c.text.size() > 2) {
      m.SetSelectionMode(smLine);
      m.ExecuteCommand(ecSelectAll);
      EXPECT_EQ(m.SelText(), c.text);
    }
  }
}

TEST(SynLinesSave, LongLinesAndManyLinesRoundTrip) {
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + "\r\n";
  text += std::string(200000, 'L') + "\r\n";
  TSynEditModel m;
  m.SetText(text);
  EXPECT_EQ(m.Document().Text(), text);
}

TEST(SynLinesLoad, LinesLongerThanTheTableCanPointToAreKeptWhole) {
  // A line entry keeps 24 bits of length; a longer line is held apart at load.
  const std::string huge(17u << 20, 'h');
  TSynEditModel m;
  m.SetText("a\n" + huge + "\r\nb");
  ASSERT_EQ(m.Document().LineCount(), 3);
  EXPECT_EQ(m.Document().Line(0), "a");
  EXPECT_EQ(m.Document().Line(1).size(), huge.size());
  EXPECT_EQ(m.Document().Line(1), huge);
  EXPECT_EQ(m.Document().Line(2), "b");
}

TEST(SynLinesLoad, AFileOfOneHugeLineKeepsASingleCopy) {
  const std::string text = std::string(17u << 20, 'h') + "\r\n";
  char* block = static_cast<char*>(std::malloc(text.size()));
  std::memcpy(block, text.data(), text.size());
  TSynLinesForTests lines;
  lines.Load(TBlock<char>(block), 0, text.size());
  // One copy, with room in front of it for typing at its start.
  const std::size_t loaded = lines.MemoryUsed();
  EXPECT_LT(loaded, text.size() + THeldLine::kLong + 4096);
  lines.Splice(0, 0, 0, "x");
  EXPECT_EQ(lines.Get(0).size(), (17u << 20) + 1);
  EXPECT_EQ(lines.Get(0).substr(0, 3), "xhh");
  EXPECT_EQ(lines.MemoryUsed(), loaded) << "typing at the start took the room in front";
}

TEST(SynLines, EditsMatchAVectorOfStrings) {
  std::mt19937 rng(7);
  TSynLinesForTests lines;
  std::string text = "one\ntwo\nthree\n\nfive\n";
  char* block = static_cast<char*>(std::malloc(text.size()));
  std::memcpy(block, text.data(), text.size());
  lines.Load(TBlock<char>(block), 0, text.size());
  Lines ref = {"one", "two", "three", "", "five"};
  for (int step = 0; step < 3000; ++step) {
    int n = static_cast<int>(ref.size());
    int op = static_cast<int>(rng() % 4);
    std::string word(rng() % 6, static_cast<char>('a' + rng() % 26));
    if (op == 0 || n == 0) {
      int at = n == 0 ? 0 : static_cast<int>(rng() % (n + 1));
      int count = 1 + static_cast<int>(rng() % 3);
      lines.Insert(at, word, count);
      ref.insert(ref.begin() + at, static_cast<std::size_t>(count), word);
    } else if (op == 1) {
      int at = static_cast<int>(rng() % n);
      int count = 1 + static_cast<int>(rng() % std::min(3, n - at));
      lines.Delete(at, count);
      ref.erase(ref.begin() + at, ref.begin() + at + count);
    } else if (op == 2) {
      int at = static_cast<int>(rng() % n);
      lines.Set(at, word);
      ref[static_cast<std::size_t>(at)] = word;
    } else {
      int at = static_cast<int>(rng() % n);
      lines.Splice(at, lines.Get(at).size(), 0, word);
      ref[static_cast<std::size_t>(at)] += word;
    }
    ASSERT_EQ(lines.CheckInvariants(), "") << step;
    ASSERT_EQ(lines.Count(), static_cast<int>(ref.size()));
  }
  for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(lines.Get(i), ref[static_cast<std::size_t>(i)]);
}

// Lines written whole share large blocks; rewriting them leaves dead bytes there that are
// reclaimed by moving the living lines, while a line being written may be a view of one of them.
TEST(SynLines, LinesWrittenWholeSurviveTheirStorageBeingReclaimed) {
  std::mt19937 rng(11);
  TSynLinesForTests lines;
  Lines ref;
  auto fresh = [&] {
    std::string s(rng() % (512u << 10), static_cast<char>('a' + rng() % 26));
    if (!s.empty()) s[rng() % s.size()] = static_cast<char>('A' + rng() % 26);
    return s;
  };
  for (int i = 0; i < 48; ++i) {
    std::string s = fresh();
    lines.Insert(i, s);
    ref.push_back(s);
  }
  std::size_t peak = 0;
  for (int step = 0; step < 600; ++step) {
    const int n = lines.Count();
    const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
    const int from = static_cast<int>(rng() % static_cast<unsigned>(n));
    switch (rng() % 5) {
      case 0: {  // another line's bytes, read through the view the list gives
        const std::string expected = ref[static_cast<std::size_t>(from)];
        lines.Set(at, lines.Get(from));
        ref[static_cast<std::size_t>(at)] = expected;
        break;
      }
      case 1: {  // several copies of a line, inserted before it
        const std::string expected = ref[static_cast<std::size_t>(from)];
        lines.Insert(from, lines.Get(from), 2);
        lines.Delete(at < n - 2 ? at + 2 : n, 2);
        ref.insert(ref.begin() + from, 2, expected);
        ref.erase(ref.begin() + (at < n - 2 ? at + 2 : n),
                  ref.begin() + (at < n - 2 ? at + 4 : n + 2));
        break;
      }
      case 2: {  // part of another line spliced into the middle of this one
        const std::string_view other = lines.Get(from);
        const std::size_t take = other.size() / 3;
        const std::string expected = ref[static_cast<std::size_t>(from)].substr(take, take);
        std::string& line = ref[static_cast<std::size_t>(at)];
        const std::size_t where = line.size() / 2,
                          cut = std::min<std::size_t>(line.size() - where, 5);
        lines.Splice(at, where, cut, other.substr(take, take));
        line.replace(where, cut, expected);
        break;
      }
      case 3: {
        std::string s = fresh();
        lines.Set(at, s);
        ref[static_cast<std::size_t>(at)] = s;
        break;
      }
      default:
        lines.Splice(at, lines.Get(at).size(), 0, "e");
        ref[static_cast<std::size_t>(at)] += "e";
        break;
    }
    ASSERT_EQ(lines.CheckInvariants(), "") << step;
    ASSERT_EQ(lines.Count(), static_cast<int>(ref.size()));
    ASSERT_EQ(lines.Get(at), ref[static_cast<std::size_t>(at)]) << step;
    peak = std::max(peak, lines.MemoryUsed());
    if (step % 50 == 0) {
      for (int i = 0; i < lines.Count(); ++i)
        ASSERT_EQ(lines.Get(i), ref[static_cast<std::size_t>(i)]) << step << " line " << i;
    }
  }
  for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(lines.Get(i), ref[static_cast<std::size_t>(i)]);
  // About 180 MB were written over 48 lines averaging 256 KB: kept without reclaiming, the dead
  // bytes would be most of that.
  EXPECT_LT(peak, std::size_t{96} << 20);
}

// Edits in journals that are committed or rolled back at random: a rollback gives back every
// line as it was at the journal's start, also when the storage of lines written whole was
// reclaimed in between (the journal's lines move with the rest), when held lines were edited
// in place, and when a line was rewritten with room kept and turned back as Replace All's undo
// does. The storage's own rules are checked after every step.
TEST(SynLines, AJournalPutsBackOrKeepsEveryEdit) {
  std::mt19937 rng(5);
  TSynLinesForTests lines;
  Lines ref;
  auto fresh = [&] {
    return std::string(rng() % (512u << 10), static_cast<char>('a' + rng() % 26));
  };
  for (int i = 0; i < 48; ++i) {
    ref.push_back(fresh());
    lines.Insert(i, ref.back());
  }
  int rollbacks = 0;
  for (int journal = 0; journal < 60; ++journal) {
    const Lines start = ref;
    lines.BeginJournal();
    for (int step = static_cast<int>(rng() % 20); step >= 0; --step) {
      const int n = lines.Count();
      const int at = static_cast<int>(rng() % static_cast<unsigned>(n));
      switch (rng() % 6) {
        case 0: {
          std::string s = fresh();
          lines.Set(at, s);
          ref[static_cast<std::size_t>(at)] = s;
          break;
        }
        case 1: {
          std::string s = fresh();
          lines.Insert(at, s, 2);
          ref.insert(ref.begin() + at, 2, s);
          break;
        }
        case 2:
          if (n > 8) {
            lines.Delete(at, 1);
            ref.erase(ref.begin() + at);
          }
          break;
        case 3: {  // rewritten outside the journal with room kept, then turned back in place
          const std::string old = ref[static_cast<std::size_t>(at)];
          lines.SetKeepingRoom(at, rng() % 2 == 0 ? std::string() : fresh());
          ASSERT_EQ(lines.CheckInvariants(), "") << journal << " kept room at " << at;
          lines.RewriteInPlace(at, old.size(), [&](char* bytes, std::size_t) {
            if (!old.empty()) std::memcpy(bytes, old.data(), old.size());
          });
          break;
        }
        default: {  // held from then on, and edited in place on the next visit
          std::string& line = ref[static_cast<std::size_t>(at)];
          const std::size_t where = line.size() / 2,
                            cut = std::min<std::size_t>(line.size() - where, 3);
          lines.Splice(at, where, cut, "spliced");
          line.replace(where, cut, "spliced");
          break;
        }
      }
      ASSERT_EQ(lines.CheckInvariants(), "") << journal << " step " << step;
    }
    if (rng() % 2 == 0) {
      lines.RollbackJournal();
      ref = start;
      ++rollbacks;
    } else {
      lines.CommitJournal();
    }
    ASSERT_EQ(lines.CheckInvariants(), "") << journal;
    ASSERT_EQ(lines.Count(), static_cast<int>(ref.size())) << journal;
    for (int i = 0; i < lines.Count(); ++i)
      ASSERT_EQ(lines.Get(i), ref[static_cast<std::size_t>(i)]) << journal << " line " << i;
  }
  EXPECT_GT(rollbacks, 10);
}

TEST(SynLines, MemoryOfLinesWrittenWholeGoesBackWhenTheyAreDeleted) {
  TSynLinesForTests lines;
  lines.Insert(0, {});
  const std::size_t before = lines.MemoryUsed();
  for (int i = 0; i < 20000; ++i) lines.Insert(1, "a pasted line of ordinary length, like most");
  ASSERT_GT(lines.MemoryUsed(), before + 20000 * 40);
  lines.Delete(1, 20000);
  EXPECT_EQ(lines.Get(0), "");
  // The table of lines keeps its room (8 bytes a line, grown by half); the text does not.
  EXPECT_LT(lines.MemoryUsed(), before + 20000 * 8 * 2);
}

// Dead storage of rewritten lines is reclaimed a step at each edit (each journal committed),
// not all at once inside one: a keystroke in a big text must not walk every line and copy every
// rewritten byte. Journals rolled back meanwhile put lines back behind the walk, and those are
// moved too before the old storage goes.
TEST(SynLines, DeadStorageIsReclaimedAStepAtEachEdit) {
  constexpr int kCount = 400'000;
  TSynLinesForTests lines;
  Lines ref;
  lines.Insert(0, "", kCount);
  auto edit = [&](auto change) {
    lines.BeginJournal();
    change();
    lines.CommitJournal();
  };
  // Every line written whole (40 MB), then three in four of them rewritten short: most of
  // the storage is dead, and spread so that no chunk of it can go as a whole.
  edit([&] {
    for (int i = 0; i < kCount; ++i) {
      std::string line = "line " + std::to_string(i) + ' ';
      line.resize(100, '.');
      lines.Set(i, line);
      ref.push_back(line);
    }
  });
  edit([&] {
    for (int i = 0; i < kCount; ++i) {
      if (i % 4 == 0) continue;
      ref[static_cast<std::size_t>(i)].resize(10);
      lines.Set(i, ref[static_cast<std::size_t>(i)]);
    }
  });
  ASSERT_EQ(lines.CheckInvariants(), "");
  const std::size_t rewritten = lines.MemoryUsed();

  // Long lines that call for a new chunk start the reclaiming; that edit's step moves a
  // stretch of lines, not all of them, and the old storage is still there after it.
  const std::string big(std::size_t{12} << 20, 'b');
  edit([&] { lines.Insert(0, big, 2); });
  ref.insert(ref.begin(), 2, big);
  ASSERT_EQ(lines.CheckInvariants(), "");
  const std::size_t started = lines.MemoryUsed();
  ASSERT_GT(started, rewritten + (std::size_t{30} << 20)) << "everything was moved in one edit";

  std::mt19937 rng(3);
  int edits = 1;
  for (; lines.MemoryUsed() > started - (std::size_t{24} << 20) && edits < 1000; ++edits) {
    const int at = 2 + static_cast<int>(rng() % (ref.size() - 2));
    switch (rng() % 3) {
      case 0:  // lines deleted, then put back by a rollback, maybe behind the walk
        lines.BeginJournal();
        lines.Delete(at, std::min(500, static_cast<int>(ref.size()) - at));
        lines.RollbackJournal();
        break;
      case 1:
        edit([&] { lines.Splice(at, 0, 0, "x"); });
        ref[static_cast<std::size_t>(at)].insert(0, "x");
        break;
      default:
        edit([&] { lines.Insert(at, "new"); });
        ref.insert(ref.begin() + at, "new");
        break;
    }
    ASSERT_EQ(lines.CheckInvariants(), "") << edits;
  }
  EXPECT_LT(edits, 1000) << "the dead storage was never reclaimed";
  EXPECT_GT(edits, 5) << "the reclaiming was not spread over edits";
  ASSERT_EQ(lines.Count(), static_cast<int>(ref.size()));
  for (int i = 0; i < lines.Count(); ++i)
    ASSERT_EQ(lines.Get(i), ref[static_cast<std::size_t>(i)]) << "line " << i;
}

TEST(GapBuffer, InsertsAndErasesAnywhere) {
  TGapBuffer<int> g;
  std::vector<int> ref;
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    if (ref.empty() || rng() % 3 != 0) {
      std::size_t at = rng() % (ref.size() + 1);
      g.Insert(at, i);
      ref.insert(ref.begin() + static_cast<long>(at), i);
    } else {
      std::size_t at = rng() % ref.size();
      g.Erase(at, 1);
      ref.erase(ref.begin() + static_cast<long>(at));
    }
  }
  g.ShrinkToFit();
  ASSERT_EQ(g.Size(), ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(g[i], ref[i]);
}

}  // namespace
}  // namespace tessary::editor
