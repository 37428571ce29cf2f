// The clipboard as the editor model sees it: two formats, provided by whoever owns a real one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

  // Replaces the clipboard's content by both formats at once, from the one block given up to
  // it: one byte of selection mode, then the selected text with CR LF between lines and a final
  // NUL byte. The plain text format is that text, the block minus its first byte; a copy of a
  // whole document is gathered once and kept as it is.
  virtual void SetData(std::string privateBlock) = 0;
  // The private block as stored, or nothing when the clipboard does not hold that format.
  virtual std::optional<std::string> PrivateBlock() = 0;
  // Calls read with the private block and returns true, or returns false when the clipboard
  // does not hold that format. The block is only lent: a clipboard that holds it itself (a copy
  // made in this program) hands over its own bytes, where PrivateBlock would copy them.
  virtual bool ReadPrivateBlock(const std::function<void(std::string_view)>& read) {
    std::optional<std::string> block = PrivateBlock();
    if (!block) return false;
    read(*block);
    return true;
  }
  // The plain text (a final NUL may or may not be present), or nothing when there is none.
  virtual std::optional<std::string> PlainText() = 0;
};

}  // namespace tessary::editor
