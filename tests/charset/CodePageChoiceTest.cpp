// The code page of a locale name, and which of the environment's settings decides it.
#include "fxt/charset/CodePageChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace tessary::charset;

// The expectations show the lookup going by the language part of the name. Case and a hyphen
// separator do not matter. An @latin modifier (in any case) moves Serbian to 1250, and @cyrillic
// moves Azerbaijani to 1251. Empty, C, POSIX, unlisted languages, and codes that are not two
// letters ("plx", "p") all give 1252.
TEST(CodePageChoice, LocaleLanguages) {
  const struct {
    const char* locale;
    int codePage;
  } cases[] = {
      {"pl_PL.UTF-8", 1250},
      {"cs_CZ.UTF-8", 1250},
      {"hu_HU", 1250},
      {"ro_RO.utf8", 1250},
      {"sk_SK", 1250},
      {"sl_SI.UTF-8", 1250},
      {"hr_HR", 1250},
      {"sq_AL.UTF-8", 1250},
      {"bs_BA", 1250},
      {"ru_RU.UTF-8", 1251},
      {"uk_UA.UTF-8", 1251},
      {"bg_BG", 1251},
      {"be_BY.UTF-8", 1251},
      {"mk_MK", 1251},
      {"kk_KZ.UTF-8", 1251},
      {"sr_RS.UTF-8", 1251},
      {"sr_RS", 1251},
      {"sr", 1251},
      {"sr_RS@latin", 1250},
      {"sr_RS.UTF-8@latin", 1250},
      {"sr_ME@Latin", 1250},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"az_AZ", 1254},
      {"az_AZ@cyrillic", 1251},
      {"he_IL.UTF-8", 1255},
      {"iw_IL", 1255},
      {"ar_EG.UTF-8", 1256},
      {"fa_IR", 1256},
      {"ur_PK", 1256},
      {"et_EE.UTF-8", 1257},
      {"lv_LV", 1257},
      {"lt_LT.UTF-8", 1257},
      {"vi_VN", 1258},
      {"th_TH.UTF-8", 874},
      {"PL_pl", 1250},
      {"pl", 1250},
      {"en_US.UTF-8", 1252},
      {"de_DE@euro", 1252},
      {"fr_FR", 1252},
      {"C", 1252},
      {"C.UTF-8", 1252},
      {"POSIX", 1252},
      {"ja_JP.UTF-8", 1252},
      {"", 1252},
      {"ru-RU", 1251},
      {"plx_PL", 1252},
      {"p", 1252},
  };
  // The locale name goes into the failure message so that a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(CodePageOfLocale(c.locale), c.codePage) << c.locale;
}

// An environment of the test's own, so that nothing depends on where the suite runs.
class TEnvironment {
 public:
  // The map is taken by value and moved in, so callers can pass a braced list directly.
  TEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  // The lambda captures this, so it is only valid while this object lives. It returns a pointer
  // into the stored string, or nullptr when the name is absent, as getenv does.
  TGetEnv GetEnv() const {
    return [this](const char* name) -> const char* {
      const auto it = values_.find(name);
      return it == values_.end() ? nullptr : it->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

// Runs the choice against a private environment and copies the warning out only when asked. It
// returns the chosen page's number, or -1 if no page came back.
int Chosen(const std::map<std::string, std::string>& values, std::string* warning = nullptr) {
  const TEnvironment environment(values);
  const TCodePageChoice choice = ChooseCodePage(environment.GetEnv());
  if (warning) *warning = choice.warning;
  return choice.page ? choice.page->Number() : -1;
}

TEST(CodePageChoice, TheVariableOverridesTheSystem) {
  // The warning is preset to a non-empty value so that the test proves it is cleared when the
  // variable is valid.
  std::string warning = "x";
  EXPECT_EQ(Chosen({{"TESSARY_CODEPAGE", "1257"}, {"LC_ALL", "ru_RU.UTF-8"}}, &warning), 1257);
  EXPECT_EQ(warning, "");
  // The variable accepts a plain number or a "windows-" prefixed name. It takes precedence over
  // the locale variables.
  EXPECT_EQ(Chosen({{"TESSARY_CODEPAGE", "windows-874"}, {"LANG", "pl_PL"}}), 874);
  // Empty is the same as not set.
  EXPECT_EQ(Chosen({{"TESSARY_CODEPAGE", ""}, {"LANG", "cs_CZ.UTF-8"}}, &warning),
#ifdef _WIN32
            Chosen({})
#else
            1250
#endif
  );
  // An empty variable falls back to the system choice without a warning. On Windows that is the
  // same answer as an empty environment; elsewhere LANG decides.
  EXPECT_EQ(warning, "");
}

// Any unrecognised value falls back to 1252, even when LANG would pick another page. The warning
// names the variable, quotes the value with a newline shown as '?', lists the known pages, and
// stays on one line.
TEST(CodePageChoice, AnUnknownCodePageIsReportedAndGivesWindows1252) {
  const struct {
    const char* value;
    const char* shown;
  } cases[] = {{"utf-8", "\"utf-8\""}, {"1259", "\"1259\""}, {"12\n50", "\"12?50\""}};
  for (const auto& c : cases) {
    std::string warning;
    EXPECT_EQ(Chosen({{"TESSARY_CODEPAGE", c.value}, {"LANG", "pl_PL.UTF-8"}}, &warning), 1252);
    EXPECT_NE(warning.find("TESSARY_CODEPAGE"), std::string::npos) << warning;
    EXPECT_NE(warning.find(c.shown), std::string::npos) << warning;
    EXPECT_NE(warning.find("874, 1250, 1251"), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
  }
}

#ifdef _WIN32
TEST(CodePageChoice, WindowsTakesTheAnsiCodePage) {
  // The expected answer is the system ANSI code page when the table has it, and 1252 otherwise.
  const TCodePage* system = TCodePage::Find(static_cast<int>(::GetACP()));
  const int expected = system ? system->Number() : 1252;
  // The locale variables are for other systems.
  EXPECT_EQ(Chosen({}), expected);
  // LANG is set to a locale whose page differs from the expected one, to show it is ignored on
  // Windows.
  EXPECT_EQ(Chosen({{"LANG", expected == 1251 ? "pl_PL" : "ru_RU"}}), expected);
}
#else
// LC_ALL goes first, then LC_CTYPE, then LANG. A variable that is set but empty is skipped, and
// nothing set at all gives 1252.
TEST(CodePageChoice, TheFirstLocaleSettingThatIsSetDecides) {
  EXPECT_EQ(Chosen({}), 1252);
  EXPECT_EQ(Chosen({{"LANG", "ru_RU.UTF-8"}}), 1251);
  EXPECT_EQ(Chosen({{"LC_CTYPE", "el_GR.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}), 1253);
  EXPECT_EQ(Chosen({{"LC_ALL", "he_IL"}, {"LC_CTYPE", "el_GR"}, {"LANG", "ru_RU"}}), 1255);
  EXPECT_EQ(Chosen({{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "vi_VN"}}), 1258);
  // A setting that is there decides, even for 1252 over a later one.
  EXPECT_EQ(Chosen({{"LC_ALL", "C"}, {"LANG", "pl_PL.UTF-8"}}), 1252);
  // Other categories have no say in how characters read.
  EXPECT_EQ(Chosen({{"LC_MESSAGES", "ru_RU"}, {"LC_COLLATE", "pl_PL"}}), 1252);
}
#endif

}  // namespace
