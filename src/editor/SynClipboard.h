// The clipboard as the editor model sees it: two formats, provided by whoever owns a real one.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tessary::editor {

// The name under which the private format is registered with the system clipboard.
inline constexpr const char* kSynEditClipboardFormat = "SynEdit Control Block Type";

// The model builds the payloads; an implementation only stores and returns bytes. Failures are
// raised as tessary::Exception with the system's message ("Cannot open clipboard",
// "Clipboard copy operation failed", "Clipboard paste operation failed.").
class TSynClipboard {
 public:
  virtual ~TSynClipboard() = default;

  // Replaces the clipboard's content by both formats at once. plainText is the selected text
  // with CR LF between lines and a final NUL byte; privateBlock is one byte of selection mode
  // followed by that same text and NUL.
  virtual void SetData(const std::string& plainText, const std::string& privateBlock) = 0;
  // The same for payloads the caller gives up, which an implementation may keep as they are
  // rather than copy a whole document's worth of bytes.
  virtual void SetData(std::string&& plainText, std::string&& privateBlock) {
    SetData(std::as_const(plainText), std::as_const(privateBlock));
  }
  // The private block as stored, or nothing when the clipboard does not hold that format.
  virtual std::optional<std::string> PrivateBlock() = 0;
  // The plain text (a final NUL may or may not be present), or nothing when there is none.
  virtual std::optional<std::string> PlainText() = 0;
};

}  // namespace tessary::editor
