// Tests of the key reference: every binding of the key table and the menu is on one of its
// lines, and the help text, the manual page and the README table each name every one of them.
// The renderings are read back here as a reader would read them, so a key the formatter drops
// or misnames is caught whatever the table holds.
#include "editor/Keystrokes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ed = tessary::editor;
using namespace tessary::editor;

namespace {

// Every key the program binds, to where it is bound.
std::map<std::uint16_t, std::string> AllBindings() {
  std::map<std::uint16_t, std::string> all;
  for (const TKeyStroke& k : ed::Keystrokes) all[k.shortCut] = std::string(CommandName(k.command));
  for (const TMenuKey& m : MenuKeys) all[m.shortCut] = "menu item " + std::to_string(m.command);
  return all;
}

struct Cell {
  std::string group, keys, action;
};

std::vector<std::string> SplitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;) {
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = SplitOn(text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The help text: a group's title alone on its line, then its lines indented by two spaces, the
// keys and the action two or more spaces apart; keys too many for the column go on in the next
// line with the same action.
std::vector<Cell> ReadText(const std::string& text) {
  std::vector<Cell> cells;
  std::string group;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // past the opening sentence
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line.rfind("  ", 0) != 0) {
      group = line;
      continue;
    }
    const std::size_t gap = line.find("  ", 2);
    EXPECT_NE(gap, std::string::npos) << line;
    if (gap == std::string::npos) continue;
    const Cell cell{group, line.substr(2, gap - 2), line.substr(line.find_first_not_of(' ', gap))};
    if (!cells.empty() && cells.back().group == cell.group && cells.back().action == cell.action)
      cells.back().keys += ", " + cell.keys;
    else
      cells.push_back(cell);
  }
  return cells;
}

// The manual page: .SS per group, .B "keys" and the action on the next line per entry.
std::vector<Cell> ReadRoff(const std::string& roff) {
  std::vector<Cell> cells;
  std::string group;
  const std::vector<std::string> lines = Lines(roff);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SS ", 0) == 0) group = line.substr(4);
    if (line.rfind(".B \"", 0) != 0 || i + 1 == lines.size()) continue;
    EXPECT_EQ(line.back(), '"') << line;
    cells.push_back({group, line.substr(4, line.size() - 5), lines[i + 1]});
  }
  return cells;
}

// The README's table: | group | keys | action |, the group only on its first row.
std::vector<Cell> ReadMarkdown(const std::string& markdown) {
  std::vector<Cell> cells;
  std::string group;
  const std::vector<std::string> lines = Lines(markdown);
  for (std::size_t i = 2; i < lines.size(); ++i) {  // past the heading and its rule
    const std::string& line = lines[i];
    EXPECT_TRUE(line.size() > 2 && line.front() == '|' && line.back() == '|') << line;
    std::vector<std::string> parts = SplitOn(line.substr(1, line.size() - 2), "|");
    EXPECT_EQ(parts.size(), 3u) << line;
    if (parts.size() != 3) continue;
    for (std::string& part : parts) {
      const std::size_t first = part.find_first_not_of(' ');
      part = first == std::string::npos
                 ? ""
                 : part.substr(first, part.find_last_not_of(' ') - first + 1);
    }
    if (!parts[0].empty()) group = parts[0];
    cells.push_back({group, parts[1], parts[2]});
  }
  return cells;
}

// The key names a keys column stands for: "A, B" and "A / B" name both; "Ctrl+Shift+N / L"
// carries the modifiers to a bare letter; "Ctrl+0...9" names ten keys.
std::vector<std::string> KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  std::string modifiers;
  for (const std::string& part : SplitOn(keys, " / ")) {
    for (const std::string& name : SplitOn(part, ", ")) {
      const std::size_t plus = name.rfind('+');
      const std::size_t dots = name.find("...");
      if (names.empty()) modifiers = plus == std::string::npos ? "" : name.substr(0, plus + 1);
      if (dots != std::string::npos && dots == name.size() - 4) {
        for (char c = name[dots - 1]; c <= name.back(); ++c)
          names.push_back(name.substr(0, dots - 1) + c);
      } else if (name.size() == 1) {
        names.push_back(modifiers + name);
      } else {
        names.push_back(name);
      }
    }
  }
  return names;
}

// The bindings the cells name, and any name that is no binding at all. A "Shift + a movement
// key" line names the Shift twin of each movement key its document lists.
void NamedBindings(const std::vector<Cell>& cells, std::set<std::uint16_t>& named,
                   std::vector<std::string>& unknown) {
  std::map<std::string, std::uint16_t> byName;
  for (const auto& [shortCut, where] : AllBindings()) byName[ShortCutText(shortCut)] = shortCut;
  bool shiftTwins = false;
  for (const Cell& cell : cells) {
    if (cell.keys == "Shift + a movement key") {
      shiftTwins = true;
      continue;
    }
    // Notes on the mouse and the dialog's own key name nothing of the tables.
    if (cell.keys == "Mouse" || cell.keys == "Drag the selection" || cell.keys == "Escape")
      continue;
    for (const std::string& name : KeyNames(cell.keys)) {
      const auto it = byName.find(name);
      if (it == byName.end())
        unknown.push_back(name + " (in \"" + cell.keys + "\")");
      else
        named.insert(it->second);
    }
  }
  if (!shiftTwins) return;
  for (const std::uint16_t shortCut : std::set<std::uint16_t>(named)) {
    if (IsMovementCommand(FindCommand(shortCut)))
      named.insert(static_cast<std::uint16_t>(shortCut | scShift));
  }
}

const struct Rendering {
  const char* name;
  std::function<std::vector<Cell>()> read;
} kRenderings[] = {
    {"help text", [] { return ReadText(KeyReferenceText(KeyReference())); }},
    {"manual page", [] { return ReadRoff(KeyReferenceRoff(KeyReference())); }},
    {"README table", [] { return ReadMarkdown(KeyReferenceMarkdown(KeyReference())); }},
};

TEST(KeyReference, EveryBindingIsOnExactlyOneLine) {
  std::map<std::uint16_t, int> lines;
  for (const TKeyHelpLine& line : KeyReference()) {
    EXPECT_FALSE(line.keys.empty()) << line.action;
    for (const std::uint16_t shortCut : line.shortCuts) ++lines[shortCut];
  }
  for (const auto& [shortCut, where] : AllBindings())
    EXPECT_EQ(lines[shortCut], 1) << ShortCutText(shortCut) << " (" << where << ")";
  // And no line lists a key that nothing binds.
  EXPECT_EQ(lines.size(), AllBindings().size());
}

TEST(KeyReference, EachRenderingNamesEveryBindingAndNothingElse) {
  const std::map<std::uint16_t, std::string> all = AllBindings();
  for (const Rendering& rendering : kRenderings) {
    SCOPED_TRACE(rendering.name);
    const std::vector<Cell> cells = rendering.read();
    ASSERT_EQ(cells.size(), KeyReference().size());
    std::set<std::uint16_t> named;
    std::vector<std::string> unknown;
    NamedBindings(cells, named, unknown);
    for (const auto& [shortCut, where] : all)
      EXPECT_TRUE(named.count(shortCut)) << ShortCutText(shortCut) << " (" << where << ")";
    for (const std::string& name : unknown) ADD_FAILURE() << name << " is bound to nothing";
  }
}

TEST(KeyReference, RenderingsKeepEachLinesGroupAndAction) {
  const std::vector<TKeyHelpLine> lines = KeyReference();
  for (const Rendering& rendering : kRenderings) {
    SCOPED_TRACE(rendering.name);
    const std::vector<Cell> cells = rendering.read();
    ASSERT_EQ(cells.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(cells[i].group, lines[i].group);
      EXPECT_EQ(cells[i].keys, lines[i].keys);
      // The manual page and the README start each action with a capital.
      std::string action = cells[i].action;
      action[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(action[0])));
      EXPECT_EQ(action, lines[i].action);
    }
  }
}

// The ways the keys column is written, on the real table's lines.
TEST(KeyReference, KeysColumnForms) {
  const struct {
    const char* action;
    const char* keys;
  } cases[] = {
      // The menu's key first; a key the menu takes (Ctrl+N) is not also listed for the editor.
      {"undo", "Ctrl+Z, Alt+Backspace"},
      {"new document (never inserts a line)", "Ctrl+N"},
      {"one column (may pass the line's end, up to column 1024)", "Left / Right"},
      {"select normally / by whole lines / by columns", "Ctrl+Shift+N / L / C"},
      {"delete the line / to the end of the line", "Ctrl+Y / Ctrl+Shift+Y"},
      {"set bookmark 0-9 (again on its line removes it)", "Ctrl+Shift+0...9"},
      {"extend the selection", "Shift + a movement key"},
  };
  std::map<std::string, std::string> keysOf;
  for (const TKeyHelpLine& line : KeyReference()) keysOf[std::string(line.action)] = line.keys;
  for (const auto& c : cases) EXPECT_EQ(keysOf[c.action], c.keys) << c.action;

  EXPECT_EQ(KeyNames("Ctrl+Shift+N / L / C"),
            (std::vector<std::string>{"Ctrl+Shift+N", "Ctrl+Shift+L", "Ctrl+Shift+C"}));
  EXPECT_EQ(KeyNames("Ctrl+0...2"), (std::vector<std::string>{"Ctrl+0", "Ctrl+1", "Ctrl+2"}));
}

TEST(KeyReference, ShiftTwinsAreExactlyTheSelectingMoves) {
  std::vector<std::uint16_t> twins;
  for (const TKeyHelpLine& line : KeyReference())
    if (line.keys == "Shift + a movement key") twins = line.shortCuts;
  ASSERT_FALSE(twins.empty());
  for (const std::uint16_t shortCut : twins) {
    SCOPED_TRACE(ShortCutText(shortCut));
    ASSERT_TRUE(shortCut & scShift);
    const TSynEditorCommand plain = FindCommand(static_cast<std::uint16_t>(shortCut & ~scShift));
    EXPECT_TRUE(IsMovementCommand(plain));
    EXPECT_EQ(FindCommand(shortCut), static_cast<TSynEditorCommand>(plain + ecSelection));
  }
}

TEST(KeyReference, ManualPageIsPlainMacros) {
  const std::string roff = KeyReferenceRoff(KeyReference());
  std::istringstream lines(roff);
  for (std::string line; std::getline(lines, line);) {
    // A line of text must not start like a request, and a request must be one man(7) knows.
    if (line[0] != '.') continue;
    const std::string request = line.substr(0, line.find(' '));
    EXPECT_TRUE(request == ".SS" || request == ".TP" || request == ".B" || request == ".PD")
        << line;
  }
  // Every .PD 0 that tightens a group is undone before the next one.
  std::size_t open = 0, closed = 0;
  for (std::size_t at = 0; (at = roff.find(".PD 0\n", at)) != std::string::npos; ++at) ++open;
  for (std::size_t at = 0; (at = roff.find(".PD\n", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(open, closed);
}

}  // namespace
