// FXT files on disk for the window and the tools: loading a file into a text stream the
// editor takes over, and saving a document's lines through the encoder into the safe writer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "fxt/file/FxtReadBack.h"
#include "fxt/io/Streams.h"

namespace tessary {

// The lines of a document, read one at a time while they are saved.
class TFxtLineSource {
 public:
  virtual ~TFxtLineSource() = default;
  virtual std::size_t LineCount() const = 0;
  // The bytes of line index, without a line break; valid until the next call.
  virtual std::string_view Line(std::size_t index) const = 0;
};

// Decodes the file named (bytes, as the system takes it) into a new stream positioned at 0:
// entries separated by single LF bytes. Raises EFOpenError or EReadError.
std::unique_ptr<TMemoryStream> LoadFxtFile(const std::string& fileName);

// A text that a reader would not get back as it is, line breaks aside; nothing of it was
// meant to be kept. The message names the file, why, and the first line that would differ.
class EFxtNotReadBack : public EStreamError {
 public:
  EFxtNotReadBack(const std::string& fileName, const TFxtReadBackFault& fault);
  const TFxtReadBackFault& Fault() const { return fault_; }

 private:
  static std::string Describe(const std::string& fileName, const TFxtReadBackFault& fault);
  TFxtReadBackFault fault_;
};

// Writes the FXT form of the lines, each followed by CR LF (LineEnds.h), to out: the bytes
// ConvertToFxt makes of that text, without the text or the encoded file ever being whole in memory.
// Blank lines before the first entry are left out. Raises EFxtNotReadBack (fileName is for its
// message), with lines counted in the document, before writing anything of a text whose start
// would read back different; a NUL byte found later stops the writing there.
void WriteFxtLines(const TFxtLineSource& lines, TStream& out, const std::string& fileName);

// Saves the lines as an FXT file under fileName through TSafeFileStream: the whole text is
// encoded and checked before the old file changes, and the old file stays as it was unless
// every byte reached the disk (by a rename, or in place where a rename would lose its owner,
// attributes or other names). Raises EFCreateError, EWriteError or EFxtNotReadBack, and
// ESaveError when writing in place failed midway; its message names the file that keeps the
// complete new content.
void SaveFxtFile(const std::string& fileName, const TFxtLineSource& lines);

}  // namespace tessary
