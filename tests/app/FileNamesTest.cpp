// Tests of the extension rule applied to names chosen in the save dialog.
#include "app/FileNames.h"

#include <gtest/gtest.h>

using tessary::app::ApplyFxtExtension;

namespace {

// Both strings are UTF-8 bytes, converted with fromUtf8 before the call and the comparison.
struct Case {
  const char* given;
  const char* expected;
};

void CheckAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Names the failing input when a case fails.
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ApplyFxtExtension(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected));
  }
}

// The last extension is replaced and the stem is kept, case included. "MAIN.FXT" becomes
// "MAIN.fxt", and a bare trailing dot gains "fxt".
TEST(ApplyFxtExtension, ReplacesOrAppendsTheExtension) {
  CheckAll({
      {"/texts/main", "/texts/main.fxt"},
      {"/texts/main.txt", "/texts/main.fxt"},
      {"/texts/main.fxt", "/texts/main.fxt"},
      {"/texts/MAIN.FXT", "/texts/MAIN.fxt"},
      {"/texts/main.old.txt", "/texts/main.old.fxt"},
      {"/texts/main.", "/texts/main.fxt"},
      {"main", "main.fxt"},
      {"main.txt", "main.fxt"},
      {"notes/../main", "notes/../main.fxt"},
  });
}

// A dot before the last separator is never an extension. A name ending in "/" gets ".fxt" after
// the slash.
TEST(ApplyFxtExtension, DotsInFoldersAreNotExtensions) {
  CheckAll({
      {"/texts.old/main", "/texts.old/main.fxt"},
      {"./main", "./main.fxt"},
      {"../main", "../main.fxt"},
      {"/a.b/c.d/main", "/a.b/c.d/main.fxt"},
      {"/texts.old/", "/texts.old/.fxt"},
  });
}

// A leading dot counts as an extension dot, so ".hidden" becomes ".fxt", as does the empty name.
TEST(ApplyFxtExtension, LeadingDotMakesTheWholeComponentAnExtension) {
  CheckAll({
      {".hidden", ".fxt"},
      {"/texts/.hidden", "/texts/.fxt"},
      {"", ".fxt"},
  });
}

// Non-ASCII names, given here as UTF-8 bytes, keep every character; only the extension changes.
TEST(ApplyFxtExtension, KeepsCharactersOutsideAscii) {
  CheckAll({
      {"/texte/\xc3\xa9t\xc3\xa9.txt", "/texte/\xc3\xa9t\xc3\xa9.fxt"},
      {"/\xe6\x96\x87/\xe6\x9c\xac", "/\xe6\x96\x87/\xe6\x9c\xac.fxt"},
  });
}

#ifdef Q_OS_WIN
// On Windows both separators and a drive colon end the search, so "D:.x" becomes "D:.fxt".
TEST(ApplyFxtExtension, WindowsSeparatorsEndTheExtensionSearch) {
  CheckAll({
      {"C:\\texts\\main", "C:\\texts\\main.fxt"},
      {"C:\\texts\\main.txt", "C:\\texts\\main.fxt"},
      {"C:\\texts\\MAIN.FXT", "C:\\texts\\MAIN.fxt"},
      {"C:\\texts\\main.old.txt", "C:\\texts\\main.old.fxt"},
      {"C:\\texts\\main.", "C:\\texts\\main.fxt"},
      {"C:\\texts.old\\main", "C:\\texts.old\\main.fxt"},
      {"C:main", "C:main.fxt"},
      {"D:.x", "D:.fxt"},
  });
}
#else
// Here the dot before the backslash or colon is the last dot in the final component, so everything
// after it is replaced: "a.b\\main" becomes "a.fxt".
TEST(ApplyFxtExtension, BackslashAndColonAreOrdinaryCharactersOnPosix) {
  CheckAll({
      {"/texts/a.b\\main", "/texts/a.fxt"},
      {"/texts/old.d:main", "/texts/old.fxt"},
      {"/texts/back\\slash", "/texts/back\\slash.fxt"},
  });
}
#endif

}  // namespace
