// The editor's commands: caret movement, typing, deleting, line breaks, blocks, bookmarks.
#pragma once

#include <string>
#include <string_view>

#include "Commands.h"
#include "SynEditTypes.h"

namespace tessary::editor {

class TSynEditModel;

// Carries out one command on the model. Kept apart from the model so that the rules of each
// command family can be read in one place.
class TSynEditCommands {
 public:
  static void Execute(TSynEditModel& m, TSynEditorCommand command, char ch);
  // Types one character given as its bytes (see TSynEditModel::TypeCharacter).
  static void Type(TSynEditModel& m, std::string_view character);

  // Where ecWordLeft / ecWordRight take the caret from pos.
  static TBufferCoord WordLeftOf(const TSynEditModel& m, TBufferCoord pos);
  static TBufferCoord WordRightOf(const TSynEditModel& m, TBufferCoord pos);
  // A word is a run of characters other than the space and the control characters.
  static bool IsWordByte(unsigned char c) { return c > 32 && c != 127; }
  // Leading white space (codes 1 to 32) of a line, in characters.
  static int LeadingWhite(std::string_view line);

 private:
  static void Move(TSynEditModel& m, TSynEditorCommand command);
  static void TypeChar(TSynEditModel& m, std::string_view text);
  static void DeleteChar(TSynEditModel& m);
  static void DeleteLastChar(TSynEditModel& m);
  static void LineBreak(TSynEditModel& m);
  static void DeleteLine(TSynEditModel& m);
  static void BlockIndent(TSynEditModel& m, bool indent);
  static void GotoMarker(TSynEditModel& m, int n);
  static void SetMarker(TSynEditModel& m, int n);
  static void MatchBracket(TSynEditModel& m);
  static void Scroll(TSynEditModel& m, int delta);
  static void CopyToClipboard(TSynEditModel& m);
  static void Paste(TSynEditModel& m);
};

}  // namespace tessary::editor
