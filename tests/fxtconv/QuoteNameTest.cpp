// File names in fxtconv's messages: printable names as they are, the rest as a shell reads back.
#include <gtest/gtest.h>

#include <string>

#include "QuoteName.h"

namespace tessary::fxtconv {
namespace {

TEST(QuoteName, EscapesWhatDoesNotPrintAsCoreutilsDoes) {
  using namespace std::string_literals;
  const struct {
    std::string name, shown;
  } cases[] = {
      {"notes.txt", "notes.txt"},
      {"a b's.fxt", "a b's.fxt"},
      {"caf\xC3\xA9.fxt", "caf\xC3\xA9.fxt"},
      {"", ""},
      {"a\nb", "'a'$'\\n''b'"},
      {"\nb", "''$'\\n''b'"},
      {"a\n", "'a'$'\\n'"},
      {"a\r\n\tb", "'a'$'\\r\\n\\t''b'"},
      {"\x1B[31mred", "''$'\\033''[31mred'"},
      {"caf\xE9.fxt", "'caf'$'\\351''.fxt'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"del\x7F", "'del'$'\\177'"},
      // A C1 control, an overlong form and a lone continuation byte do not print.
      {"c1\xC2\x85", "'c1'$'\\302\\205'"},
      {"\xC0\xAF", "''$'\\300\\257'"},
      {"x\x80y", "'x'$'\\200''y'"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace tessary::fxtconv
