// The program's entry: tessary [FILE] opens FILE when it names an existing file.
#include <QStringList>
#include <cstdlib>

#include "Application.h"
#include "ErrorReport.h"
#include "FileNames.h"
#include "SysCalls.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  tessary::OpenStandardDescriptors();
  tessary::app::PrepareProcess();
  try {
    // The arguments are the user's file names, bytes as given. Qt sees only the program's
    // name: it would take a name such as "-reverse" or "-style=x.fxt" for one of its own
    // options and drop it, and it decodes names it cannot read as UTF-8 beyond repair. Qt's
    // settings stay available through its environment variables (QT_QPA_PLATFORM, ...).
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
      arguments << tessary::app::FileNameFromBytes(QByteArray(argv[i]));
    }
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
