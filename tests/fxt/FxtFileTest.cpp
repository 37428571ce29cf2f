// FXT files on disk: saving a document's lines writes the bytes of the whole-text path (each
// line and CR LF, then ConvertToFxt), loading gives ConvertFromFxt's text, and failures and
// texts that would not read back leave the old file and report the file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "TempDir.h"
#include "fxt/file/FxtFile.h"
#include "fxt/io/FXTConv.h"

namespace tessary {
namespace {

using test::ReadFile;
using test::WriteFile;

struct TLines : TFxtLineSource {
  std::vector<std::string> lines;
  std::size_t LineCount() const override { return lines.size(); }
  std::string_view Line(std::size_t i) const override { return lines[i]; }
};

// The file the whole-text path writes for these lines; blank lines before the first entry are
// left out.
std::string WholeTextFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    if (!text.empty() || !line.empty()) text += line + "\r\n";
  return test::Encode(text);
}

struct Document {
  std::string what;
  std::vector<std::string> lines;
};

std::vector<Document> Documents() {
  std::mt19937 rng(31);
  auto random = [&](std::size_t n, int lo, int hi) {
    std::string s;
    std::uniform_int_distribution<int> d(lo, hi);
    for (std::size_t i = 0; i < n; ++i) {
      char c;
      do c = static_cast<char>(d(rng));
      while (c == '\r' || c == '\n' || c == '\0');
      s.push_back(c);
    }
    return s;
  };
  std::vector<Document> docs = {
      {"no lines", {}},
      {"one empty line", {""}},
      {"one short line", {"[0001]a"}},
      {"first line shorter than eight bytes", {"[01]", "[0002]second line", ""}},
      {"a line straddling 32768",
       {"[0001]" + random(32760, 0x20, 0x7E), "[0002]" + random(100, 0x20, 0x7E)}},
      {"one line of 200000 bytes", {"[0001]" + random(200000, 0x01, 0xFF)}},
      {"high characters", {"[0001]\xC0\xC3\xE9\xFF", "[0002]\xC4"}},
  };
  Document many{"many high characters over many lines", {}};
  for (int i = 0; i < 5000; ++i)
    many.lines.push_back("[" + std::to_string(1000 + i) + "]" + random(rng() % 40, 0xC0, 0xFF));
  docs.push_back(many);
  Document mixed{"lines ending at every offset around a block", {}};
  for (int i = 0; i < 3000; ++i) mixed.lines.push_back("[" + random(rng() % 90, 0x01, 0xFF));
  docs.push_back(mixed);
  return docs;
}

TEST(FxtFile, SavedBytesAreThoseOfTheWholeTextPath) {
  test::TTempDir dir;
  for (const Document& doc : Documents()) {
    SCOPED_TRACE(doc.what);
    TLines lines;
    lines.lines = doc.lines;
    const std::string expected = WholeTextFile(doc.lines);
    TMemoryStream memory;
    WriteFxtLines(lines, memory, "doc.fxt");
    EXPECT_TRUE(test::ToString(memory) == expected) << test::Hex(test::ToString(memory)) << "\n"
                                                    << test::Hex(expected);
    const std::string name = dir.Path("doc.fxt");
    SaveFxtFile(name, lines);
    EXPECT_TRUE(ReadFile(name) == expected);
    // And back: the text the stream driver reads from those bytes.
    auto text = LoadFxtFile(name);
    EXPECT_EQ(text->Position(), 0);
    EXPECT_EQ(test::ToString(*text), test::Decode(expected));
  }
}

TEST(FxtFile, FailuresNameTheFileAndLeaveTheOldOne) {
  test::TTempDir dir;
  TLines lines;
  lines.lines = {"[0001]new"};
  const std::string missingFolder = dir.Path("no/such.fxt");
  try {
    SaveFxtFile(missingFolder, lines);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + missingFolder);
  }
  try {
    LoadFxtFile(missingFolder);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missingFolder);
  }
  // A write that fails midway leaves the old file as it was.
  const std::string name = dir.Path("old.fxt");
  WriteFile(name, "old bytes");
  struct TFailingLines : TFxtLineSource {
    std::size_t LineCount() const override { return 3; }
    std::string_view Line(std::size_t i) const override {
      if (i == 2) throw EOutOfMemory();
      return "[0001]x";
    }
  } failing;
  EXPECT_THROW(SaveFxtFile(name, failing), EOutOfMemory);
  EXPECT_EQ(ReadFile(name), "old bytes");
}

TEST(FxtFile, RefusesWhatWouldNotReadBackAndLeavesTheOldFile) {
  test::TTempDir dir;
  const std::string name = dir.Path("doc.fxt");
  test::WriteFile(name, "old bytes");
  struct TCase {
    std::vector<std::string> lines;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {{"[Title]", "x {y}", "z"},
       "Cannot save file " + name +
           ": its entries would be read back split at the byte 0x21, so it would not read "
           "back as it is. Line 1 would read back as \"[t\\xC9TLE=\\xE0X\""},
      // Leading blank lines are left out, but the line named is the document's.
      {{"", "", "hello"},
       "Cannot save file " + name +
           ": the text does not begin with \"[\", so it would not read back as it is. Line 3 "
           "would read back as "},
      {{"", "[0001]a", "", std::string("[0002]\0", 7)},
       "Cannot save file " + name +
           ": line 4 holds a NUL byte, which would read back as a line break"},
  };
  for (const TCase& c : cases) {
    TLines lines;
    lines.lines = c.lines;
    try {
      SaveFxtFile(name, lines);
      ADD_FAILURE() << "saved " << c.message;
    } catch (const EFxtNotReadBack& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
    EXPECT_EQ(test::ReadFile(name), "old bytes");
    // No temporary file is left beside it either.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
      ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

}  // namespace
}  // namespace tessary
