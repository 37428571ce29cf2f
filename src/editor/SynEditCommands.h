// The editor's commands: caret movement, typing, deleting, line breaks, blocks, bookmarks.
#pragma once

#include <string>
#include <string_view>

#include "editor/Commands.h"
#include "editor/SynEditTypes.h"

namespace tessary::editor {

class TSynEditModel;

// The editor's commands, as functions of the model: each runs in a transaction of its own and
// changes the text only through it. Kept apart from the model so that the rules of each
// command family can be read in one place.
namespace commands {

// Carries out one command (see TSynEditModel::ExecuteCommand).
void Execute(TSynEditModel& m, TSynEditorCommand command, char ch);
// Types one character given as its bytes (see TSynEditModel::TypeCharacter).
void Type(TSynEditModel& m, std::string_view character);

// Where ecWordLeft / ecWordRight take the caret from pos.
TBufferCoord WordLeftOf(const TSynEditModel& m, TBufferCoord pos);
TBufferCoord WordRightOf(const TSynEditModel& m, TBufferCoord pos);
// A word is a run of characters other than the space and the control characters.
inline bool IsWordByte(unsigned char c) {
  return c > 32 && c != 127;
}
// Leading white space (codes 1 to 32) of a line, in characters.
int LeadingWhite(std::string_view line);

}  // namespace commands

}  // namespace tessary::editor
