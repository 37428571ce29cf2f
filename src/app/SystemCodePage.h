// The editor's code page taken from the system at start-up.
#pragma once

namespace tessary::app {

class TSynMemo;

// Gives the editor the code page the system's user writes in (TESSARY_CODEPAGE, the ANSI code
// page on Windows, the locale's language elsewhere). A TESSARY_CODEPAGE the program does not
// know is reported on standard error, and the editor gets Windows-1252.
void UseSystemCodePage(TSynMemo& editor);

}  // namespace tessary::app
