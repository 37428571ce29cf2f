// The line store under memory running out at every allocation of every step, checked after each
// attempt against a plain string: the store's own rules and its count of chunk bytes in use
// hold, and a failed step changes nothing. Run in the optimised build as well as the sanitizer
// one: a handler that read what its try assigned let go of a stale entry only when optimised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FailingAllocation.h"
#include "StorePartsForTests.h"
#include "editor/Allocation.h"
#include "editor/LineStarts.h"
#include "editor/SynDocument.h"
#include "editor/SynLines.h"

namespace tessary::editor {
namespace {

class LineStoreOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override { gAllocationFails = &test::AllocationFails; }
  void TearDown() override {
    gAllocationFails = nullptr;
    test::FailAllocation(-1);
  }
};

// Runs change with the allocation after n more failing, for n = 0, 1, ... until it gets through.
// After each attempt check(failed) says what is wrong, or nothing. Returns false when a check
// failed; the allocation countdown is disarmed while checking.
bool RunAtEachAllocation(const std::function<void()>& change,
                         const std::function<std::string(bool failed)>& check, std::string& why) {
  for (long n = 0;; ++n) {
    if (n > 100000) {
      why = "never got through";
      return false;
    }
    test::FailAllocation(n);
    bool threw = false;
    try {
      change();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = test::AllocationFailed();
    test::FailAllocation(-1);
    if (threw != failed) {
      why = "allocation " + std::to_string(n) + ": " +
            (failed ? "failed unreported" : "reported a failure that did not happen");
      return false;
    }
    if (std::string s = check(failed); !s.empty()) {
      why = (failed ? "failed at allocation " : "got through at allocation ") + std::to_string(n) +
            ": " + s;
      return false;
    }
    if (!failed) return true;
  }
}

// ---- The line list on its own ------------------------------------------------------------

// With no loaded block and no line edited in place, every line with bytes is in a chunk: the
// count of chunk bytes in use is then exactly what the lines hold.
std::string UnsoundList(const TSynLines& lines, const std::vector<std::string>& expected) {
  if (std::string s = lines.CheckInvariants(); !s.empty()) return s;
  if (lines.Count() != static_cast<int>(expected.size()))
    return std::to_string(lines.Count()) + " lines";
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (lines.Get(static_cast<int>(i)) != expected[i]) return "line " + std::to_string(i);
    bytes += expected[i].size();
  }
  if (lines.ChunkBytesInUse() != bytes) {
    return "chunk bytes in use " + std::to_string(lines.ChunkBytesInUse()) + ", the lines hold " +
           std::to_string(bytes);
  }
  return {};
}

TEST_F(LineStoreOutOfMemory, AFailedInsertOfSeveralCopiesLetsGoOfNoLineTwice) {
  struct TCase {
    const char* Name;
    bool NoChunkYet;     // the first copy's place adds the first chunk
    std::size_t Length;  // of each copy
    int Copies;
    bool Journaled;
  };
  const TCase cases[] = {
      // Two short lines fill little of the first chunk; the fourth copy needs a second one, so
      // placing it fails after three copies went in.
      {"copies running into a second chunk", false, 20000, 5, false},
      {"the same inside a journal", false, 20000, 5, true},
      {"copies into a list with no chunk", true, 30, 3, false},
      {"the same inside a journal", true, 30, 3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSynLinesForTests lines;
    std::vector<std::string> before;
    if (!c.NoChunkYet) {
      lines.Insert(0, "first");
      lines.Insert(1, "last");
      before = {"first", "last"};
    }
    const int at = c.NoChunkYet ? 0 : 1;
    const std::string copy(c.Length, 'k');
    std::vector<std::string> after = before;
    after.insert(after.begin() + at, static_cast<std::size_t>(c.Copies), copy);
    std::string why;
    const bool sound = RunAtEachAllocation(
        [&] {
          if (!c.Journaled) {
            lines.Insert(at, copy, c.Copies);
            return;
          }
          lines.BeginJournal();
          try {
            lines.Insert(at, copy, c.Copies);
          } catch (...) {
            lines.RollbackJournal();
            throw;
          }
          lines.CommitJournal();
        },
        [&](bool failed) { return UnsoundList(lines, failed ? before : after); }, why);
    EXPECT_TRUE(sound) << why;
  }
}

// ---- A document against the text it should hold ------------------------------------------

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

TBufferCoord CoordOf(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t nl = before.rfind('\n');
  const std::size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
  return {static_cast<int>(offset - lineStart) + 1,
          static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1};
}

std::string TextOf(const TSynDocument& d) {
  std::string text;
  for (int i = 0; i < d.LineCount(); ++i) {
    if (i > 0) text += '\n';
    text += d.Line(i);
  }
  return text;
}

// The bytes of text's lines, its breaks not counted.
std::size_t LineBytes(const std::string& text) {
  return text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What is wrong with d, expected to hold text (whose lines hold bytes), or nothing. The rules
// first: when they are broken, reading the lines may read freed memory.
std::string Unsound(const TSynDocument& d, const std::string& text, std::size_t bytes) {
  const TSynLines& lines = d.TextStore().Lines();
  if (std::string s = d.TextStore().CheckInvariants(); !s.empty()) return s;
  if (lines.ChunkBytesInUse() > bytes) {
    return "chunk bytes in use " + std::to_string(lines.ChunkBytesInUse()) + ", the lines hold " +
           std::to_string(bytes);
  }
  if (const std::string now = TextOf(d); now != text) {
    const auto [a, b] = std::mismatch(now.begin(), now.end(), text.begin(), text.end());
    return "text of " + std::to_string(now.size()) + " bytes against " +
           std::to_string(text.size()) + ", first differing at " + std::to_string(a - now.begin());
  }
  if (d.TextLength() != static_cast<std::int64_t>(text.size())) return "text length";
  return {};
}

std::string Word(std::mt19937& rng, std::size_t most) {
  std::string w(rng() % (most + 1), 'a');
  for (char& c : w) c = static_cast<char>('a' + rng() % 5);
  return w;
}

// A text to insert: a few lines, now and then one long enough to fill much of a chunk, so
// that chunks are added, filled and let go as steps are made and taken back.
std::string Piece(std::mt19937& rng) {
  std::string s;
  const int breaks = static_cast<int>(rng() % 4);
  for (int i = 0; i <= breaks; ++i) {
    if (i > 0) s += '\n';
    s += Word(rng, rng() % 8 == 0 ? 24000 : 12);
  }
  return s.empty() ? "q" : s;
}

TEST_F(LineStoreOutOfMemory, EditsUndosAndRedosFailedAtEachAllocationKeepTheStoreSound) {
  std::mt19937 rng(20240613);
  TSynDocument d;
  {
    std::string loaded;
    for (int i = 0; i < 40; ++i) loaded += Word(rng, 40) + "\n";
    d.SetText(loaded);
  }
  // The texts of the undo history, oldest first; now is the one the document holds.
  std::vector<std::string> history{TextOf(d)};
  std::size_t now = 0;

  for (int step = 0; step < 220; ++step) {
    const std::string& text = history[now];
    std::string after = text;
    bool records = true;  // the step becomes an undo step of its own
    int walks = 0;        // or moves through the history: back (undo) or on (redo)
    std::function<void()> change;
    std::string what;
    unsigned pick = rng() % 100;
    // Undo and redo only where there is a step to take; a redo often follows an undo, so
    // that redo too is failed at each of its allocations, not only the first step after one.
    const bool canUndo = now > 0, canRedo = now + 1 < history.size();
    if (canRedo && rng() % 3 == 0) pick = 64;
    if (pick >= 44 && pick < 64 && !canUndo) pick = 0;
    if (pick >= 64 && pick < 80 && !canRedo) pick = canUndo ? 44 : 0;
    if (pick < 18 || (pick < 44 && text.size() < 2)) {
      const std::size_t at = rng() % (text.size() + 1);
      const std::string s = Piece(rng);
      after.insert(at, s);
      change = [&d, pos = CoordOf(text, at), s] { d.InsertText(pos, s, crInsertText); };
      what = "insert";
    } else if (pick < 34) {
      // Shorter ranges mostly, now and then most of the text.
      const std::size_t from = rng() % text.size();
      const std::size_t most =
          rng() % 4 == 0 ? text.size() - from : std::min<std::size_t>(text.size() - from, 300);
      const std::size_t n = 1 + rng() % most;
      after.erase(from, n);
      change = [&d, a = CoordOf(text, from), b = CoordOf(text, from + n)] {
        d.DeleteText(a, b, crDeleteChar);
      };
      what = "delete";
    } else if (pick < 44) {
      const std::size_t from = rng() % text.size();
      const std::size_t n = 1 + rng() % std::min<std::size_t>(text.size() - from, 80);
      const std::string s = Piece(rng);
      after.replace(from, n, s);
      change = [&d, a = CoordOf(text, from), b = CoordOf(text, from + n), s] {
        d.ReplaceText(a, b, s, crReplace);
      };
      what = "replace";
    } else if (pick < 64) {
      after = history[now - 1];
      records = false;
      walks = -1;
      change = [&d] { d.Undo(false); };
      what = "undo";
    } else if (pick < 80) {
      after = history[now + 1];
      records = false;
      walks = 1;
      change = [&d] { d.Redo(false); };
      what = "redo";
    } else if (pick < 90) {
      // Replace All of one or two letters by a text longer or shorter, line by line.
      const std::string find = Word(rng, 1) + "a";
      std::string by = Word(rng, 3);
      if (by.size() == find.size()) by += 'z';
      std::vector<std::string> lines = SplitLines(text);
      std::vector<std::pair<int, std::vector<std::size_t>>> places;
      for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<std::size_t> offsets;
        for (std::size_t at = lines[l].find(find); at != std::string::npos;
             at = lines[l].find(find, at + find.size()))
          offsets.push_back(at);
        for (std::size_t k = offsets.size(); k-- > 0;)
          lines[l].replace(offsets[k], find.size(), by);
        if (!offsets.empty()) places.emplace_back(static_cast<int>(l) + 1, std::move(offsets));
      }
      after = JoinLines(lines);
      records = !places.empty();
      change = [&d, n = find.size(), by, places] {
        TSynDocument::TTransaction t(d);
        TSynDocument::TReplaceMany r(t, n, by);
        for (const auto& [line, offsets] : places) r.ReplaceInLine(line, offsets);
        r.Record({}, {});
        t.Commit();
      };
      what = "Replace All of " + find + " by " + by;
    } else {
      // A column paste: the same text at one column of a run of lines, past some lines' ends.
      std::vector<std::string> lines = SplitLines(text);
      const int first = 1 + static_cast<int>(rng() % lines.size());
      const int count =
          1 + static_cast<int>(rng() % std::min<std::size_t>(
                                           lines.size() - static_cast<std::size_t>(first) + 1, 12));
      const int column = 1 + static_cast<int>(rng() % 30);
      const std::string s = Word(rng, 6) + "c";
      for (int l = first; l < first + count; ++l) {
        std::string& line = lines[static_cast<std::size_t>(l - 1)];
        const std::size_t at = static_cast<std::size_t>(column - 1);
        if (line.size() < at) line.resize(at, ' ');
        line.insert(at, s);
      }
      after = JoinLines(lines);
      change = [&d, first, count, column, s] {
        TSynDocument::TTransaction t(d);
        TSynDocument::TInsertMany m(t, crPaste);
        for (int l = first; l < first + count; ++l) m.Insert({column, l}, s);
        m.Record();
        t.Commit();
      };
      what = "column paste";
    }

    // Where the history stands once the step got through.
    std::size_t nowAfter = walks < 0 ? now - 1 : walks > 0 ? now + 1 : now;
    std::size_t stepsAfter = history.size();
    if (records) {
      ++nowAfter;
      stepsAfter = nowAfter + 1;
    }
    const std::size_t bytesBefore = LineBytes(text), bytesAfter = LineBytes(after);
    std::string why;
    const bool sound = RunAtEachAllocation(
        change,
        [&](bool failed) {
          if (std::string s =
                  failed ? Unsound(d, text, bytesBefore) : Unsound(d, after, bytesAfter);
              !s.empty())
            return s;
          const std::size_t at = failed ? now : nowAfter;
          const std::size_t steps = failed ? history.size() : stepsAfter;
          if (d.CanUndo() != (at > 0) || d.CanRedo() != (at + 1 < steps))
            return std::string("the history offers the wrong steps");
          return std::string();
        },
        why);
    ASSERT_TRUE(sound) << "step " << step << ", " << what << ": " << why;
    if (records) {
      history.resize(now + 1);
      history.push_back(after);
    }
    now = nowAfter;
  }
  // The whole history, walked back and forth, gives its texts again.
  while (now > 0) {
    d.Undo(false);
    --now;
    ASSERT_EQ(Unsound(d, history[now], LineBytes(history[now])), "") << "undo to " << now;
  }
  while (now + 1 < history.size()) {
    d.Redo(false);
    ++now;
    ASSERT_EQ(Unsound(d, history[now], LineBytes(history[now])), "") << "redo to " << now;
  }
}

}  // namespace
}  // namespace tessary::editor
