// Loading and saving FXT files.
#include "FxtFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FXTConv.h"
#include "FxtCodec.h"
#include "SafeFileStream.h"

namespace tessary {
namespace {

// Lines are gathered into a text block of this size before each encoder call, so that two
// million short lines cost a few thousand calls, not four million.
constexpr std::size_t kTextBlock = 1 << 16;

// Collects text, encodes it in blocks and writes each block's output in one write.
class TEncodingWriter {
 public:
  explicit TEncodingWriter(TStream& out)
      : out_(out), text_(kTextBlock), fxt_(TFxtEncoder::UpdateBound(kTextBlock)) {}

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
    const std::size_t n = encoder_.Finish(fxt_.data());
    out_.WriteBuffer(fxt_.data(), static_cast<std::int64_t>(n));
  }

 private:
  void Flush() {
    if (used_ > 0) Encode(text_.data(), used_);
    used_ = 0;
  }
  void Encode(const char* bytes, std::size_t n) {
    const std::size_t produced = encoder_.Update(bytes, n, fxt_.data());
    out_.WriteBuffer(fxt_.data(), static_cast<std::int64_t>(produced));
  }

  TStream& out_;
  TFxtEncoder encoder_;
  std::vector<char> text_;
  std::size_t used_ = 0;
  std::vector<char> fxt_;
};

}  // namespace

std::unique_ptr<TMemoryStream> LoadFxtFile(const std::string& fileName) {
  TFileStream file(fileName, TFileStream::Mode::fmOpenRead);
  auto text = ConvertFromFxt(file);
  text->SetPosition(0);
  return text;
}

void WriteFxtLines(const TFxtLineSource& lines, TStream& out) {
  TEncodingWriter writer(out);
  const std::size_t count = lines.LineCount();
  for (std::size_t i = 0; i < count; ++i) {
    writer.Append(lines.Line(i));
    writer.Append("\r\n");
  }
  writer.Finish();
}

void SaveFxtFile(const std::string& fileName, const TFxtLineSource& lines) {
  TSafeFileStream file(fileName);
  WriteFxtLines(lines, file);
  file.Commit();
}

}  // namespace tessary
