// Tests of the key table: its entries by raw shortcut value, the doubled commands, missing keys.
#include "editor/Keystrokes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ed = tessary::editor;
using namespace tessary::editor;

namespace {

// Raw values on purpose: they pin the key codes and modifier bits, not just our constants.
const struct {
  // Each entry pairs a raw 16-bit shortcut with the command it must run. The low byte is the key
  // code and the high bits are modifiers: 0x2000 Shift, 0x4000 Ctrl and 0x8000 Alt, as
  // ShortCutBuildsTheSixteenBitValue pins down. So 0x6025 is Ctrl+Shift on key code 0x25.
  std::uint16_t shortCut;
  TSynEditorCommand command;
} kBindings[] = {
    // Movement: Up, Down, Left, Right, Page Up, Page Down, Home, End.
    {0x0026, ecUp},
    {0x2026, ecSelUp},
    {0x4026, ecScrollUp},
    {0x0028, ecDown},
    {0x2028, ecSelDown},
    {0x4028, ecScrollDown},
    {0x0025, ecLeft},
    {0x2025, ecSelLeft},
    {0x4025, ecWordLeft},
    {0x6025, ecSelWordLeft},
    {0x0027, ecRight},
    {0x2027, ecSelRight},
    {0x4027, ecWordRight},
    {0x6027, ecSelWordRight},
    {0x0021, ecPageUp},
    {0x2021, ecSelPageUp},
    {0x4021, ecPageTop},
    {0x6021, ecSelPageTop},
    {0x0022, ecPageDown},
    {0x2022, ecSelPageDown},
    {0x4022, ecPageBottom},
    {0x6022, ecSelPageBottom},
    {0x0024, ecLineStart},
    {0x2024, ecSelLineStart},
    {0x4024, ecEditorTop},
    {0x6024, ecSelEditorTop},
    {0x0023, ecLineEnd},
    {0x2023, ecSelLineEnd},
    {0x4023, ecEditorBottom},
    {0x6023, ecSelEditorBottom},
    // Editing and other keys.
    {0x002D, ecToggleMode},
    {0x402D, ecCopy},
    {0x202D, ecPaste},
    {0x002E, ecDeleteChar},
    {0x202E, ecCut},
    {0x0008, ecDeleteLastChar},
    {0x4008, ecDeleteLastWord},
    {0x8008, ecUndo},
    {0xA008, ecRedo},
    {0x000D, ecLineBreak},
    {0x0009, ecTab},
    {0x2009, ecShiftTab},
    {0x6042, ecMatchBracket},
    {0x604E, ecNormalSelect},
    {0x604C, ecLineSelect},
    {0x4041, ecSelectAll},
    {0x4043, ecCopy},
    {0x404D, ecLineBreak},
    {0x404E, ecInsertLine},
    {0x4054, ecDeleteWord},
    {0x4056, ecPaste},
    {0x4058, ecCut},
    {0x4059, ecDeleteLine},
    {0x405A, ecUndo},
    {0x605A, ecRedo},
    {0x6059, ecDeleteEOL},
    {0x6049, ecBlockIndent},
    {0x6055, ecBlockUnindent},
    {0x6043, ecColumnSelect},
    // Bookmarks on the main keyboard's digits.
    {0x4030, ecGotoMarker0},
    {0x4031, ecGotoMarker1},
    {0x4032, ecGotoMarker2},
    {0x4033, ecGotoMarker3},
    {0x4034, ecGotoMarker4},
    {0x4035, ecGotoMarker5},
    {0x4036, ecGotoMarker6},
    {0x4037, ecGotoMarker7},
    {0x4038, ecGotoMarker8},
    {0x4039, ecGotoMarker9},
    {0x6030, ecSetMarker0},
    {0x6031, ecSetMarker1},
    {0x6032, ecSetMarker2},
    {0x6033, ecSetMarker3},
    {0x6034, ecSetMarker4},
    {0x6035, ecSetMarker5},
    {0x6036, ecSetMarker6},
    {0x6037, ecSetMarker7},
    {0x6038, ecSetMarker8},
    {0x6039, ecSetMarker9},
};

TEST(Keystrokes, HoldsExactlyTheBindings) {
  // emplace returns false for a shortcut already seen, so a key bound twice in the live table
  // fails here, even though the map keeps only the first command.
  std::map<std::uint16_t, TSynEditorCommand> table;
  for (const TKeyStroke& k : ed::Keystrokes) {
    EXPECT_TRUE(table.emplace(k.shortCut, k.command).second)
        << ShortCutText(k.shortCut) << " is bound twice";
  }
  std::map<std::uint16_t, TSynEditorCommand> expected;
  for (const auto& b : kBindings) expected.emplace(b.shortCut, b.command);
  // emplace also drops repeats within kBindings itself. Matching the array's size catches such a
  // repeat before the comparisons below rely on the map.
  ASSERT_EQ(expected.size(), std::size(kBindings));

  // 79 entries: 30 movement keys, 29 editing and other keys, and 20 bookmark digits.
  EXPECT_EQ(table.size(), 79u);
  for (const auto& [key, command] : expected) {
    // Going through FindCommand checks the lookup as well as the table's contents. Comparing names
    // makes a mismatch print as two command names rather than two numbers.
    EXPECT_EQ(CommandName(FindCommand(key)), CommandName(command)) << ShortCutText(key);
  }
  // This is the reverse direction. Any key in the table but missing from kBindings fails, so a new
  // binding has to be listed here too.
  for (const auto& [key, command] : table) {
    EXPECT_TRUE(expected.count(key))
        << ShortCutText(key) << " runs " << CommandName(command) << " but should be unbound";
  }
}

TEST(Keystrokes, SixCommandsHaveTwoKeysAndTheRestOne) {
  std::map<TSynEditorCommand, std::set<std::uint16_t>> keys;
  // Grouping by command gathers every shortcut a command has; the set makes the comparison below
  // ignore table order.
  for (const TKeyStroke& k : ed::Keystrokes) keys[k.command].insert(k.shortCut);

  const std::map<TSynEditorCommand, std::set<std::uint16_t>> doubled = {
      {ecCopy, {ShortCut(vk::Insert, scCtrl), ShortCut('C', scCtrl)}},
      {ecPaste, {ShortCut(vk::Insert, scShift), ShortCut('V', scCtrl)}},
      {ecCut, {ShortCut(vk::Delete, scShift), ShortCut('X', scCtrl)}},
      {ecUndo, {ShortCut(vk::Back, scAlt), ShortCut('Z', scCtrl)}},
      {ecRedo, {ShortCut(vk::Back, scAlt | scShift), ShortCut('Z', scCtrl | scShift)}},
      {ecLineBreak, {ShortCut(vk::Return), ShortCut('M', scCtrl)}},
  };
  // A doubled command must have exactly its listed pair of keys, and every other command exactly
  // one.
  for (const auto& [command, shortCuts] : keys) {
    const auto it = doubled.find(command);
    if (it != doubled.end()) {
      EXPECT_EQ(shortCuts, it->second) << CommandName(command);
    } else {
      EXPECT_EQ(shortCuts.size(), 1u) << CommandName(command);
    }
  }
  // Each doubled command takes two of the 79 entries, so 79 - 6 = 73 distinct commands remain.
  EXPECT_EQ(keys.size(), 79u - doubled.size());
}

TEST(Keystrokes, KeysWithoutABinding) {
  const struct {
    const char* name;
    std::uint16_t shortCut;
  } cases[] = {
      {"Ctrl+F1", 0x4070},         {"Shift+Enter", 0x200D},
      {"Shift+Backspace", 0x2008}, {"Ctrl+Shift+Up", 0x6026},
      {"Ctrl+Shift+Down", 0x6028}, {"Ctrl+Enter", 0x400D},
      {"Ctrl+Tab", 0x4009},        {"Alt+Z", 0x805A},
      {"Ctrl+Alt+X", 0xC058},      {"Ctrl+O", 0x404F},
      {"Ctrl+F", 0x4046},          {"F1", 0x0070},
      {"Alt+Digit 1", 0x8031},     {"Ctrl+Numpad 1", 0x4061},
      {"plain letter A", 0x0041},  {"Shift+Ctrl+Insert", 0x602D},
      {"no key", 0x0000},
  };
  // Several cases differ from a bound key only in a modifier bit. For example, Ctrl+Shift+Up
  // 0x6026 sits beside Ctrl+Up 0x4026 and Shift+Up 0x2026, so a lookup that ignored a modifier
  // would find a command. 0x0000 checks that zero matches nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(FindCommand(c.shortCut), ecNone) << c.name;
  }
}

TEST(Keystrokes, ShortCutBuildsTheSixteenBitValue) {
  EXPECT_EQ(ShortCut(vk::Up, scShift), 0x2026);
  EXPECT_EQ(ShortCut('Z', scCtrl | scShift), 0x605A);
  EXPECT_EQ(ShortCut(vk::Back, scAlt | scShift), 0xA008);
  // With no modifiers given, the value is the bare key code.
  EXPECT_EQ(ShortCut(vk::Return), 0x000D);
  // Bits other than the three modifiers must not leak into the value.
  EXPECT_EQ(ShortCut('A', 0x1000 | 0x0100 | scAlt), 0x8041);
}

TEST(Keystrokes, ShortCutText) {
  const struct {
    std::uint16_t shortCut;
    const char* text;
  } cases[] = {
      {0x605A, "Ctrl+Shift+Z"}, {0x0021, "Page Up"}, {0xA008, "Alt+Shift+Backspace"},
      {0x4033, "Ctrl+3"},       {0x0070, "F1"},      {0x0073, "F4"},
      {0xC058, "Ctrl+Alt+X"},   {0x000D, "Enter"},   {0x0060, "VK 0x60"},
  };
  // Modifier names come in the order Ctrl, Alt, Shift, joined by '+'. A key code without a name is
  // written as VK and its hex value, as the 0x0060 case shows.
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutText(c.shortCut), c.text);
  }
}

}  // namespace
