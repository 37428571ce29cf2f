// Which code page the user's system writes in: the ANSI code page on Windows, the locale's
// language elsewhere, or the one TESSARY_CODEPAGE names.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fxt/charset/CodePages.h"

namespace tessary::charset {

// Names a code page over the system's choice: "1250", "cp1250" or "windows-1250".
inline constexpr const char* kCodePageVariable = "TESSARY_CODEPAGE";

// The ANSI code page Windows gives the language of a locale name such as "pl_PL.UTF-8",
// "sr_RS@latin" or "C": 1250 for Central European languages, 1251 for Cyrillic ones, and so on;
// 1252 for every language outside the table. Serbian is Cyrillic (1251) unless the locale
// says @latin (1250).
int CodePageOfLocale(std::string_view locale);

struct TCodePageChoice {
  const TCodePage* page = nullptr;
  // Set when TESSARY_CODEPAGE names no code page this program has; the caller says so once.
  std::string warning;
};

// Looks a variable up by name: its value, or nullptr when it is not set.
using TGetEnv = std::function<const char*(const char*)>;

// TESSARY_CODEPAGE when it is set and not empty (Windows-1252 when it names none we have).
// Otherwise on Windows the system's ANSI code page, or Windows-1252 when that is none of ours;
// elsewhere the code page of the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
// Nothing of it is kept: each call decides afresh.
TCodePageChoice ChooseCodePage(const TGetEnv& getenv);
// The same from the process's own environment.
TCodePageChoice ChooseSystemCodePage();

}  // namespace tessary::charset
