// The program's entry: tessary [FILE] opens FILE when it names an existing file.
#include <QStringList>
#include <cstdlib>

#include "Application.h"
#include "ErrorReport.h"
#include "FileNames.h"
#include "SysCalls.h"
#include "Unit1.h"

#ifdef _WIN32
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

// The arguments are the user's file names, bytes as given. Qt sees only the program's name: it
// would take a name such as "-reverse" or "-style=x.fxt" for one of its own options and drop it,
// and it decodes names it cannot read as UTF-8 beyond repair. Qt's settings stay available
// through its environment variables (QT_QPA_PLATFORM, ...).
QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
#ifdef _WIN32
  // argv holds the names in the ANSI code page, which cannot spell most of them: the wide
  // command line can.
  (void)argc;
  (void)argv;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
  }
#else
  for (int i = 0; i < argc; ++i) {
    arguments << tessary::app::FileNameFromBytes(QByteArray(argv[i]));
  }
#endif
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  tessary::OpenStandardDescriptors();
  tessary::app::PrepareProcess();
  try {
    const QStringList arguments = Arguments(argc, argv);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    tessary::app::TApplication application(qtArgc, qtArgv);
    tessary::app::OverrideCommandLine(arguments);
    return tessary::app::RunMainWindow(application);
  } catch (...) {
    // Memory ran out before the application object was complete, or after it was gone.
    tessary::app::ReportCurrentException();
    return EXIT_FAILURE;
  }
}
