// The editor's model: a document with the caret, selection, view position and options over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "editor/CodePage.h"
#include "editor/ColumnRule.h"
#include "editor/Commands.h"
#include "editor/SynClipboard.h"
#include "editor/SynDocument.h"
#include "editor/SynEditTypes.h"
#include "editor/SynSelection.h"
#include "fxt/io/Streams.h"

namespace tessary::editor {

// Everything the editor does that can be told without a screen. The view paints from the
// getters, turns keys into ExecuteCommand, mouse actions into the mouse primitives, and hears of
// changes through OnChange. The text, its history and its bookmarks are the document's; this
// class keeps what belongs to one editor over it (caret, selection, view, modes, options). No
// operation costs time in proportion to the document unless it handles the whole document
// (load, save, select all, replace all).
class TSynEditModel {
 public:
  // The caret never goes beyond this column, whatever the line's length.
  static constexpr int kMaxScrollWidth = TSynDocument::kMaxColumn;

  TSynEditModel();
  ~TSynEditModel();
  TSynEditModel(const TSynEditModel&) = delete;
  TSynEditModel& operator=(const TSynEditModel&) = delete;

  // ---- Lines (read them from Document()) ------------------------------------------------
  // Replaces all lines by the bytes from the stream's position to its end, cut at CR, LF, CR LF
  // and NUL. All or nothing: when reading or allocating fails the previous lines stay. When the
  // editor held lines, undo and redo are emptied and caret, selection and view go back to 1,1.
  // Bookmarks, insert mode and selection mode stay. Leaves the modified flag alone.
  void LoadFromStream(TStream& stream);
  // As LoadFromStream, but takes over the stream's block instead of copying it; the stream is
  // empty afterwards.
  void LoadFromMemoryStream(TMemoryStream& stream);
  // Loads text as LoadFromStream would (for callers and tests that hold a string).
  void SetText(std::string_view text);
  // The New command's clearing: removes every line. If there were lines, undo and redo are
  // emptied and caret, selection and view go back to 1,1; otherwise nothing else changes.
  void Clear();
  // Changes only the flag: undo and redo stay.
  void SetModified(bool value);

  // ---- Options ---------------------------------------------------------------------------
  TSynEditorOptions Options() const { return options_; }
  void SetOptions(TSynEditorOptions options);
  bool HasOption(TSynEditorOption o) const { return (options_ & o) != 0; }
  int TabWidth() const { return columns_.TabWidth(); }
  void SetTabWidth(int width) { columns_ = TColumnRule(width); }
  // The one rule between character and display columns, which the view draws and hit-tests by;
  // it follows the tab width.
  const TColumnRule& Columns() const { return columns_; }

  // ---- Display columns (tab stops at multiples of the tab width, counting from 0) --------
  // Display column (1-based) at which character column ch of the line starts.
  int CharToDisplayColumn(int line, int ch) const;
  // The character column shown at display column col; a column inside a tab gives the tab.
  int DisplayToCharColumn(int line, int col) const;
  static int CharToDisplayColumn(std::string_view text, int ch, int tabWidth);
  static int DisplayToCharColumn(std::string_view text, int col, int tabWidth);
  // Turns a place in the view (line, display column) into a buffer position, clamped to the text.
  TBufferCoord DisplayToBufferPos(int line, int displayColumn) const;
  // pos with its line clamped to the text and its column to the line's end, or with
  // eoScrollPastEol to kMaxScrollWidth (to no less than the line's end unless limitToMaxWidth).
  TBufferCoord ClampPos(TBufferCoord pos, bool limitToMaxWidth) const;

  // ---- Caret and selection ---------------------------------------------------------------
  TBufferCoord CaretXY() const { return selection_.Caret; }
  // Moves the caret (clamped to the text and to kMaxScrollWidth) and clears the selection.
  void SetCaretXY(TBufferCoord pos);
  // Where the selection began; equal to the caret when nothing is selected.
  TBufferCoord SelectionAnchor() const { return selection_.Anchor; }
  // Anchor, caret and mode, to ask what they cover.
  const TSynSelection& Selection() const { return selection_; }
  // The earlier and the later end of the selection.
  TBufferCoord BlockBegin() const { return selection_.Begin(); }
  TBufferCoord BlockEnd() const { return selection_.End(); }
  // Selects from anchor to caret (both clamped); the caret ends at caret.
  void SetSelection(TBufferCoord anchor, TBufferCoord caret);
  void ClearSelection();
  bool SelAvail() const;
  // The selected text, lines separated by CR LF; whole lines end with CR LF in line mode.
  std::string SelText() const;
  // Replaces the selection (or inserts at the caret) by text, one undo step; lines in text are
  // separated by CR LF, LF or CR. In column mode the text goes in as a block.
  void SetSelText(std::string_view text);
  void SelectAll();
  TSynSelectionMode SelectionMode() const { return selection_.Mode; }
  void SetSelectionMode(TSynSelectionMode mode);
  // The part of line (1-based) the selection covers (see TSynLineSelection).
  using TLineSelection = TSynLineSelection;
  TLineSelection SelectionOnLine(int line) const;
  // True when pos lies inside the selected text (the drop target test of drag and drop).
  bool IsPointInSelection(TBufferCoord pos) const;

  bool InsertMode() const { return insertMode_; }
  void SetInsertMode(bool insert);

  // The building blocks of commands: none of them scrolls.
  // Puts caret and anchor exactly where given.
  void SetCaretAndAnchor(TBufferCoord caret, TBufferCoord anchor);
  // Moves the caret (clamped as a caret is), extending the selection from its anchor or not.
  void MoveCaret(TBufferCoord pos, bool select);
  // Removes the selected text as its mode reads it, recorded with reason; the caret ends where
  // it was.
  void DeleteSelection(TSynChangeReason reason);
  // Inserts text (lines separated by LF) at the caret as a column block, each line at the
  // caret's display column on the next line down (lines are added at the end as needed); the
  // caret ends behind the last one. The rows go in as one change of many places, however many
  // lines they reach, after one change adding the lines they need.
  void InsertColumnBlock(std::string_view text, TSynChangeReason reason);
  // Inserts text as whole lines before the caret's line; the caret ends at the start of the
  // line after them.
  void InsertLineBlock(std::string text, TSynChangeReason reason);
  // Inserts text (lines separated by LF) at the caret as a paste, keeping text itself for undo;
  // the caret ends behind it with nothing selected.
  void InsertPastedText(std::string&& text);

  // ---- Bookmarks 0-9 ---------------------------------------------------------------------
  // Set and cleared here, read from Document().
  void SetBookmark(int n, TBufferCoord pos);
  void ClearBookmark(int n);

  // ---- View ------------------------------------------------------------------------------
  int TopLine() const { return topLine_; }
  // Clamped to 1 .. LineCount() - LinesInWindow() + 1.
  void SetTopLine(int line);
  // First visible display column.
  int LeftChar() const { return leftChar_; }
  void SetLeftChar(int column);
  // Whole lines and columns the view shows; set by the view from its size.
  int LinesInWindow() const { return linesInWindow_; }
  int CharsInWindow() const { return charsInWindow_; }
  void SetWindowSize(int linesInWindow, int charsInWindow);
  // Scrolls as little as needed so that the caret is in view.
  void EnsureCursorPosVisible();
  // Brings the view back to column 1, then as little to the right as needed to show pos.
  void ScrollHorizontallyTo(TBufferCoord pos);
  // The scroll hint shown while the vertical scroll box is dragged with topLine at the top.
  std::string ScrollHintText(int topLine) const;

  // ---- Commands --------------------------------------------------------------------------
  // Runs one command; ch is the character for ecChar. Keeps the caret in view afterwards.
  // Clipboard commands may raise the clipboard's errors. The commands themselves are functions
  // of the model (SynEditCommands.h) that edit through a transaction.
  void ExecuteCommand(TSynEditorCommand command, char ch = 0);
  // Types one character as the code page writes it: its byte, or a letter followed by its
  // combining marks (a Vietnamese vowel with its tone mark). As ecChar, but overwrite mode puts
  // the whole sequence in the place of one character. Control bytes type nothing.
  void TypeCharacter(std::string_view bytes);
  // The clipboard used by ecCopy, ecCut and ecPaste; without one they do nothing.
  void SetClipboard(TSynClipboard* clipboard) { clipboard_ = clipboard; }
  TSynClipboard* Clipboard() const { return clipboard_; }
  // The code page the text's bytes are read in: it lower-cases and tells word characters for
  // the search, and the view shows, types and exchanges text through it. Windows-1252 until the
  // program sets the system's; the page outlives every model.
  void SetCodePage(const TCodePage& page) { codePage_ = &page; }
  const TCodePage& CodePage() const { return *codePage_; }
  // The clipboard's payload for the current selection (empty when nothing is selected): the
  // selection mode's byte, the text with CR LF between lines, and NUL.
  std::string ClipboardPrivateBlock() const;

  // ---- Mouse -----------------------------------------------------------------------------
  // A click: the caret goes to pos (it may lie beyond the line's end); with extend the
  // selection runs from its anchor to pos, otherwise it is cleared.
  void MouseDown(TBufferCoord pos, bool extend);
  // A drag with the button held: the selection runs from its anchor to pos.
  void MouseMove(TBufferCoord pos);
  // Double click: selects the word at pos (a run of non-blank characters), or places the caret.
  void SelectWordAt(TBufferCoord pos);
  // Selects the whole line.
  void SelectLine(int line);
  // Moves (or, with copy, copies) the selected text to target; nothing when target lies in the
  // selection, nothing is selected or eoDragDropEditing is off. The dropped text ends up
  // selected. One undo step.
  void DragDrop(TBufferCoord target, bool copy);

  // ---- Undo ------------------------------------------------------------------------------
  void Undo();
  void Redo();
  void ClearUndo();

  // ---- Search ----------------------------------------------------------------------------
  // Finds (and with srReplace / srReplaceAll replaces) find from the caret on; returns the number
  // of occurrences selected (replaced with srReplaceAll), 0 when none counts.
  int FindAndReplace(std::string_view find, std::string_view replace, TSynSearchOptions options);

  // ---- Document --------------------------------------------------------------------------
  // The text, its history and its bookmarks, to read. Changes go through this model, which keeps
  // caret, selection, undo steps and the view in step with them, or through the document a
  // transaction on the model hands out (TTransaction::Document()), as the commands and the
  // search do.
  const TSynDocument& Document() const { return doc_; }
  // Watchers of the document's changes (with the changes of text, which OnChange does not
  // carry); they are told before this model's OnChange, and the model does not own them.
  void AddWatcher(TSynDocumentWatcher* watcher) { doc_.AddWatcher(watcher); }
  void RemoveWatcher(TSynDocumentWatcher* watcher) { doc_.RemoveWatcher(watcher); }

  // ---- Notification ----------------------------------------------------------------------
  // Called after each transaction with what changed: all it changed in one note, sent when the
  // outermost one commits.
  std::function<void(const TSynChange&)> OnChange;
  // One operation on the model, its document's transaction (TSynDocument::TTransaction): its
  // changes are reported once, when the outermost transaction commits, and with kOneUndoStep
  // everything it records is one undo step. When the outermost one ends without Commit (an
  // exception left it early: memory running out half way through a Replace All, say), the text,
  // its undo and redo lists, the modified flag and the bookmarks go back as they were, and so do
  // caret, selection and view; nothing is reported, and the exception goes on to the caller.
  // Document() is the one way to write to the document.
  class TTransaction : public TSynDocument::TTransaction {
   public:
    explicit TTransaction(TSynEditModel& model, TKind kind = kNotesOnly) noexcept
        : TSynDocument::TTransaction(model.doc_, kind) {}
  };
  // Runs edit() in a transaction of its own, committed when edit returns.
  template <class Edit>
  auto Transact(Edit&& edit, TTransaction::TKind kind = TTransaction::kNotesOnly) {
    return doc_.Transact(kind, [&](TSynDocument::TTransaction&) { return edit(); });
  }

 private:
  // Takes the document's notes into the model's own, keeps caret, selection and view with the
  // document's transactions, and reports at the end of each.
  class TDocumentWatcher : public TSynDocumentWatcher {
   public:
    explicit TDocumentWatcher(TSynEditModel& model) : model_(model) {}
    void DocumentChanged(const TSynChange& change) override;
    void TransactionBegan() noexcept override;
    void TransactionRolledBack() noexcept override;
    void TransactionEnded() override;

   private:
    TSynEditModel& model_;
    // What a failed transaction puts back.
    TBufferCoord caret_{}, anchor_{};
    int topLine_ = 1, leftChar_ = 1;
    TSynChange pending_{};
  };

  void UndoOrRedo(bool undo);
  void ScrollToCaret();
  void NoteCaret();
  void NoteSelection();
  void NoteScroll();
  // The end of the outermost transaction: the view is kept within the text, then told.
  void EndTransaction();
  void ResetAfterReload(bool hadLines);

  TSynDocument doc_;
  TDocumentWatcher watcher_{*this};
  TSynEditorOptions options_ = kDefaultEditorOptions;
  TColumnRule columns_{8};
  bool insertMode_ = true;
  TSynSelection selection_;
  int topLine_ = 1;
  int leftChar_ = 1;
  int linesInWindow_ = 15;
  int charsInWindow_ = 45;
  TSynClipboard* clipboard_ = nullptr;
  const TCodePage* codePage_ = &TCodePage::Default();
  TSynChange pending_{};
};

}  // namespace tessary::editor
