// Names of the editor commands, for the key reference and for readable test failures.
#include "editor/Commands.h"

namespace tessary::editor {

// The result points at a string literal, so it stays valid for the whole run. ecNone, ecSelection
// and every number not listed below fall to default and give an empty view.
std::string_view CommandName(TSynEditorCommand command) {
  switch (command) {
// Each entry expands to "case c: return #c;", so the name is always the enumerator's exact
// spelling. The macro is undefined right after the list so it does not escape into other code.
#define TESSARY_NAME(c) \
  case c: return #c;
    // A command added to the enum needs its own entry here, or its name reads as empty in the key
    // reference and in test failures. Two enumerators sharing one value could not both be listed,
    // because duplicate case labels do not compile.
    TESSARY_NAME(ecLeft) TESSARY_NAME(ecRight) TESSARY_NAME(ecUp) TESSARY_NAME(ecDown)
    TESSARY_NAME(ecWordLeft) TESSARY_NAME(ecWordRight) TESSARY_NAME(ecLineStart)
    TESSARY_NAME(ecLineEnd) TESSARY_NAME(ecPageUp) TESSARY_NAME(ecPageDown)
    TESSARY_NAME(ecPageTop) TESSARY_NAME(ecPageBottom) TESSARY_NAME(ecEditorTop)
    TESSARY_NAME(ecEditorBottom) TESSARY_NAME(ecSelLeft) TESSARY_NAME(ecSelRight)
    TESSARY_NAME(ecSelUp) TESSARY_NAME(ecSelDown) TESSARY_NAME(ecSelWordLeft)
    TESSARY_NAME(ecSelWordRight) TESSARY_NAME(ecSelLineStart) TESSARY_NAME(ecSelLineEnd)
    TESSARY_NAME(ecSelPageUp) TESSARY_NAME(ecSelPageDown) TESSARY_NAME(ecSelPageTop)
    TESSARY_NAME(ecSelPageBottom) TESSARY_NAME(ecSelEditorTop) TESSARY_NAME(ecSelEditorBottom)
    TESSARY_NAME(ecSelectAll) TESSARY_NAME(ecScrollUp) TESSARY_NAME(ecScrollDown)
    TESSARY_NAME(ecGotoMarker0) TESSARY_NAME(ecGotoMarker1) TESSARY_NAME(ecGotoMarker2)
    TESSARY_NAME(ecGotoMarker3) TESSARY_NAME(ecGotoMarker4) TESSARY_NAME(ecGotoMarker5)
    TESSARY_NAME(ecGotoMarker6) TESSARY_NAME(ecGotoMarker7) TESSARY_NAME(ecGotoMarker8)
    TESSARY_NAME(ecGotoMarker9) TESSARY_NAME(ecSetMarker0) TESSARY_NAME(ecSetMarker1)
    TESSARY_NAME(ecSetMarker2) TESSARY_NAME(ecSetMarker3) TESSARY_NAME(ecSetMarker4)
    TESSARY_NAME(ecSetMarker5) TESSARY_NAME(ecSetMarker6) TESSARY_NAME(ecSetMarker7)
    TESSARY_NAME(ecSetMarker8) TESSARY_NAME(ecSetMarker9) TESSARY_NAME(ecNormalSelect)
    TESSARY_NAME(ecColumnSelect) TESSARY_NAME(ecLineSelect) TESSARY_NAME(ecMatchBracket)
    TESSARY_NAME(ecDeleteLastChar) TESSARY_NAME(ecDeleteChar) TESSARY_NAME(ecDeleteWord)
    TESSARY_NAME(ecDeleteLastWord) TESSARY_NAME(ecDeleteEOL) TESSARY_NAME(ecDeleteLine)
    TESSARY_NAME(ecLineBreak) TESSARY_NAME(ecInsertLine) TESSARY_NAME(ecChar)
    TESSARY_NAME(ecUndo) TESSARY_NAME(ecRedo) TESSARY_NAME(ecCut) TESSARY_NAME(ecCopy)
    TESSARY_NAME(ecPaste) TESSARY_NAME(ecBlockIndent) TESSARY_NAME(ecBlockUnindent)
    TESSARY_NAME(ecTab) TESSARY_NAME(ecShiftTab) TESSARY_NAME(ecToggleMode)
#undef TESSARY_NAME
    default: return {};
  }
}

}  // namespace tessary::editor
