// The code page through which the editor shows, types, compares and exchanges line bytes: one
// of the shared tables, chosen by the program at start-up and held by the model.
#pragma once

#include "fxt/charset/CodePages.h"

namespace tessary::editor {

using TCodePage = charset::TCodePage;

}  // namespace tessary::editor
