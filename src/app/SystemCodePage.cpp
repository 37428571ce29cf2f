// The system's code page handed to the editor.
#include "app/SystemCodePage.h"

#include <cstdio>

#include "app/SynMemo.h"
#include "fxt/charset/CodePageChoice.h"

namespace tessary::app {

void UseSystemCodePage(TSynMemo& editor) {
  const charset::TCodePageChoice choice = charset::ChooseSystemCodePage();
  if (!choice.warning.empty()) std::fprintf(stderr, "tessary: %s\n", choice.warning.c_str());
  editor.SetCodePage(*choice.page);
}

}  // namespace tessary::app
