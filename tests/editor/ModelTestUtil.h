// Helpers for the editor model's tests: building a model from lines, reading its lines back,
// a clipboard held in memory.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/SynClipboard.h"
#include "editor/SynEditModel.h"
#include "fxt/io/Streams.h"

namespace tessary::editor {

inline void PrintTo(TBufferCoord c, std::ostream* os) {
  *os << "(" << c.Char << "," << c.Line << ")";
}

}  // namespace tessary::editor

namespace tessary::editor::test {

inline std::vector<std::string> LinesOf(const TSynEditModel& m) {
  std::vector<std::string> lines;
  for (int i = 0; i < m.Document().LineCount(); ++i) lines.emplace_back(m.Document().Line(i));
  return lines;
}

// Loads the lines as a text of LF-separated lines and leaves caret and view at the start.
inline void SetLines(TSynEditModel& m, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  m.SetText(text);
  m.SetCaretXY({1, 1});
}

inline std::string Bytes(const char* s, std::size_t n) {
  return std::string(s, n);
}

// Holds both formats like a system clipboard; can be told to fail like one.
class TMemoryClipboard : public TSynClipboard {
 public:
  void SetData(std::string privateBlock) override {
    if (failCopy) throw Exception("Clipboard copy operation failed");
    plain = privateBlock.substr(std::min<std::size_t>(privateBlock.size(), 1));
    block = std::move(privateBlock);
    ++writes;
  }
  std::optional<std::string> PrivateBlock() override {
    if (failPaste && block) throw Exception("Clipboard paste operation failed.");
    return block;
  }
  std::optional<std::string> PlainText() override { return plain; }

  std::optional<std::string> plain;
  std::optional<std::string> block;
  bool failCopy = false;
  bool failPaste = false;
  int writes = 0;
};

}  // namespace tessary::editor::test
