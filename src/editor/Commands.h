// The editor's commands: every action a key, a menu item or a toolbar button can ask of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessary::editor {

// The Sel twin of a movement command is the command plus ecSelection.
enum TSynEditorCommand : std::uint16_t {
  ecNone = 0,

  // Caret movement.
  ecLeft = 1,
  ecRight,
  ecUp,
  ecDown,
  ecWordLeft,
  ecWordRight,
  ecLineStart,
  ecLineEnd,
  ecPageUp,
  ecPageDown,
  ecPageTop,
  ecPageBottom,
  ecEditorTop,
  ecEditorBottom,

  ecSelection = 100,
  ecSelLeft = ecLeft + ecSelection,
  ecSelRight,
  ecSelUp,
  ecSelDown,
  ecSelWordLeft,
  ecSelWordRight,
  ecSelLineStart,
  ecSelLineEnd,
  ecSelPageUp,
  ecSelPageDown,
  ecSelPageTop,
  ecSelPageBottom,
  ecSelEditorTop,
  ecSelEditorBottom,

  ecSelectAll = 199,

  ecScrollUp = 211,
  ecScrollDown,

  ecGotoMarker0 = 301,
  ecGotoMarker1,
  ecGotoMarker2,
  ecGotoMarker3,
  ecGotoMarker4,
  ecGotoMarker5,
  ecGotoMarker6,
  ecGotoMarker7,
  ecGotoMarker8,
  ecGotoMarker9,
  ecSetMarker0 = 351,
  ecSetMarker1,
  ecSetMarker2,
  ecSetMarker3,
  ecSetMarker4,
  ecSetMarker5,
  ecSetMarker6,
  ecSetMarker7,
  ecSetMarker8,
  ecSetMarker9,

  ecNormalSelect = 231,
  ecColumnSelect,
  ecLineSelect,
  ecMatchBracket = 250,

  // Editing.
  ecDeleteLastChar = 501,
  ecDeleteChar,
  ecDeleteWord,
  ecDeleteLastWord,
  ecDeleteEOL = 506,
  ecDeleteLine,
  ecLineBreak = 509,
  ecInsertLine,
  ecChar,  // types the character passed with the command

  ecUndo = 601,
  ecRedo,
  ecCut,
  ecCopy,
  ecPaste,

  ecBlockIndent = 610,
  ecBlockUnindent,
  ecTab,
  ecShiftTab,

  ecToggleMode = 623,
};

// The command's name as it appears in the key reference ("ecLeft"); "" for an unknown value.
std::string_view CommandName(TSynEditorCommand command);

// True for the commands that move the caret (with or without extending the selection).
constexpr bool IsMovementCommand(TSynEditorCommand c) {
  return (c >= ecLeft && c <= ecEditorBottom) || (c >= ecSelLeft && c <= ecSelEditorBottom);
}

}  // namespace tessary::editor
