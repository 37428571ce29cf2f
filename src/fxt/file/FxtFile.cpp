// Loading and saving FXT files.
#include "fxt/file/FxtFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fxt/codec/FxtCodec.h"
#include "fxt/file/FxtReadBack.h"
#include "fxt/file/LineEnds.h"
#include "fxt/io/FXTConv.h"
#include "fxt/io/SafeFileStream.h"

namespace tessary {
namespace {

// Lines are gathered into a text block of this size before each encoder call, so that two
// million short lines cost a few thousand calls, not four million.
constexpr std::size_t kTextBlock = 1 << 16;

// Collects text, encodes it in blocks through the read-back check, and writes each block's
// output in one write.
class TEncodingWriter {
 public:
  TEncodingWriter(TStream& out, const std::string& fileName, std::int64_t linesDropped)
      : encoder_([&out](const std::uint8_t* bytes,
                        std::size_t n) { out.WriteBuffer(bytes, static_cast<std::int64_t>(n)); },
                 [&fileName, linesDropped](const TFxtReadBackFault& fault, bool) {
                   TFxtReadBackFault shown = fault;
                   shown.line += linesDropped;
                   throw EFxtNotReadBack(fileName, shown);
                 }),
        text_(kTextBlock) {}

  void Append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == 0 && bytes.size() >= kTextBlock) {
        // A long line goes to the encoder straight from the document.
        Encode(bytes.data(), kTextBlock);
        bytes.remove_prefix(kTextBlock);
        continue;
      }
      const std::size_t n = std::min(bytes.size(), kTextBlock - used_);
      std::memcpy(text_.data() + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kTextBlock) Flush();
    }
  }

  void Finish() {
    Flush();
    encoder_.Finish();
  }

 private:
  void Flush() {
    if (used_ > 0) Encode(text_.data(), used_);
    used_ = 0;
  }
  void Encode(const char* bytes, std::size_t n) {
    encoder_.Add(reinterpret_cast<const std::uint8_t*>(bytes), n);
  }

  TFxtCheckedEncoder encoder_;
  std::vector<char> text_;
  std::size_t used_ = 0;
};

}  // namespace

EFxtNotReadBack::EFxtNotReadBack(const std::string& fileName, const TFxtReadBackFault& fault)
    : EStreamError(Describe(fileName, fault)), fault_(fault) {}

std::string EFxtNotReadBack::Describe(const std::string& fileName, const TFxtReadBackFault& fault) {
  std::string text = "Cannot save file " + fileName + ": " + fault.Reason();
  if (fault.kind == TFxtReadBackFault::TKind::kNul) return text;
  return text + ". Line " + std::to_string(fault.line) + " would read back as " +
         QuoteFxtLine(fault.readsBackAs);
}

std::unique_ptr<TMemoryStream> LoadFxtFile(const std::string& fileName) {
  TFileStream file(fileName, TFileStream::Mode::fmOpenRead);
  auto text = ConvertFromFxt(file);
  text->SetPosition(0);
  return text;
}

void WriteFxtLines(const TFxtLineSource& lines, TStream& out, const std::string& fileName) {
  const std::size_t count = lines.LineCount();
  // The encoder would store leading blank lines as a separator that reads back as "[" and
  // shifts the key; they are lost like every other blank line instead.
  std::size_t first = 0;
  while (first < count && lines.Line(first).empty()) ++first;
  TEncodingWriter writer(out, fileName, static_cast<std::int64_t>(first));
  AppendEndedLines(
      first, count, [&lines](std::size_t i) { return lines.Line(i); },
      [&writer](std::string_view bytes) { writer.Append(bytes); });
  writer.Finish();
}

void SaveFxtFile(const std::string& fileName, const TFxtLineSource& lines) {
  TSafeFileStream file(fileName);
  WriteFxtLines(lines, file, fileName);
  file.Commit();
}

}  // namespace tessary
