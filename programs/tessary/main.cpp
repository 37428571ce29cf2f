// The program's entry: tessary [FILE] opens FILE when it names an existing file.
#include <QStringList>

#include "Application.h"
#include "FileNames.h"
#include "SynMemo.h"
#include "SystemCodePage.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // The arguments are the user's file names, bytes as given. Qt sees only the program's name:
  // it would take a name such as "-reverse" or "-style=x.fxt" for one of its own options and
  // drop it, and it decodes names it cannot read as UTF-8 beyond repair. Qt's settings stay
  // available through its environment variables (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << tessary::app::FileNameFromBytes(QByteArray(argv[i]));
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  tessary::app::TApplication application(qtArgc, qtArgv);
  tessary::app::OverrideCommandLine(arguments);

  tessary::app::Form1 = new tessary::app::TForm1;
  // Bytes 0x80-0xFF read as the user's language writes them; decided afresh on every run.
  tessary::app::UseSystemCodePage(*tessary::app::Form1->text_);
  // Showing the window raises its first show event, which opens the file named first.
  tessary::app::Form1->show();
  application.exec();
  delete tessary::app::Form1;
  return 0;
}
