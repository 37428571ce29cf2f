// The code page of the system, of a locale name, or of TESSARY_CODEPAGE.
#include "fxt/charset/CodePageChoice.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessary::charset {
namespace {

// One row of the language table: a lowercase language code and the code page its locales get.
struct TLanguage {
  std::string_view language;
  int codePage;
};

// The languages whose locales Windows gives a code page other than 1252.
constexpr TLanguage kLanguages[] = {
    // Central European
    {"bs", 1250},
    {"cs", 1250},
    {"hr", 1250},
    {"hu", 1250},
    {"pl", 1250},
    {"ro", 1250},
    {"sk", 1250},
    {"sl", 1250},
    {"sq", 1250},
    {"tk", 1250},
    // Cyrillic
    {"ba", 1251},
    {"be", 1251},
    {"bg", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"mk", 1251},
    {"mn", 1251},
    {"ru", 1251},
    {"sr", 1251},
    {"tg", 1251},
    {"tt", 1251},
    {"uk", 1251},
    // Greek, Turkish, Hebrew, Arabic script, Baltic, Vietnamese, Thai
    {"el", 1253},
    {"az", 1254},
    {"tr", 1254},
    {"uz", 1254},
    {"he", 1255},
    {"iw", 1255},
    {"ar", 1256},
    {"fa", 1256},
    {"ug", 1256},
    {"ur", 1256},
    {"et", 1257},
    {"lt", 1257},
    {"lv", 1257},
    {"vi", 1258},
    {"th", 874},
};

// Lowercases ASCII letters only; any other byte passes through unchanged.
std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// The value as it can be shown in one line of a message.
std::string Printable(std::string_view value) {
  // Control characters and DEL become '?', so a value holding a newline or escape cannot break the
  // warning's single line; bytes from 0x80 up are kept.
  std::string out;
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return out;
}

#ifdef _WIN32
// The environment is ignored here: the ANSI code page from GetACP is looked up, and the default is
// used when this program has no table for it.
const TCodePage& SystemCodePage(const TGetEnv&) {
  const TCodePage* page = TCodePage::Find(static_cast<int>(::GetACP()));
  return page ? *page : TCodePage::Default();
}
#else
const TCodePage& SystemCodePage(const TGetEnv& getenv) {
  // The first set, non-empty variable decides even if its page is not found; later variables are
  // never tried. Example: LC_ALL unset, LC_CTYPE "ru_RU.UTF-8" gives 1251.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) {
      const TCodePage* page = TCodePage::Find(CodePageOfLocale(value));
      return page ? *page : TCodePage::Default();
    }
  }
  return TCodePage::Default();
}
#endif

}  // namespace

int CodePageOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  const std::size_t at = locale.find('@');
  const std::string modifier = at == std::string_view::npos ? "" : Lower(locale.substr(at + 1));
  const std::string name = Lower(language);
  // Languages written in more than one script say which in the modifier.
  if (modifier == "latin" && name == "sr") return 1250;
  // The modifier overrides the table: "uz_UZ@Cyrillic" gives 1251 instead of 1254, since the
  // comparison is case-insensitive.
  if (modifier == "cyrillic" && (name == "az" || name == "uz")) return 1251;
  for (const TLanguage& entry : kLanguages)
    if (entry.language == name) return entry.codePage;
  return 1252;
}

TCodePageChoice ChooseCodePage(const TGetEnv& getenv) {
  TCodePageChoice choice;
  const char* named = getenv(kCodePageVariable);
  // An empty value counts as unset. A name with no match falls back to the default and sets a
  // warning listing every known page number.
  if (named && *named) {
    choice.page = TCodePage::FindByName(named);
    if (choice.page) return choice;
    std::string known;
    for (const TCodePage* page : TCodePage::All())
      known += (known.empty() ? "" : ", ") + std::to_string(page->Number());
    choice.warning = std::string(kCodePageVariable) + " names no code page this program has (\"" +
                     Printable(named) + "\"; it has " + known + "); using 1252";
    choice.page = &TCodePage::Default();
    return choice;
  }
  choice.page = &SystemCodePage(getenv);
  return choice;
}

TCodePageChoice ChooseSystemCodePage() {
  // ChooseCodePage takes the lookup as a parameter; this binds it to the real process environment.
  return ChooseCodePage([](const char* name) { return std::getenv(name); });
}

}  // namespace tessary::charset
