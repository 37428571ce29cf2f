// The program's entry: tessary [FILE] opens FILE when it names an existing file.
#include "Application.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  tessary::app::TApplication application(argc, argv);
  tessary::app::Form1 = new tessary::app::TForm1;
  // Showing the window raises its first show event, which opens the file named first.
  tessary::app::Form1->show();
  application.exec();
  delete tessary::app::Form1;
  return 0;
}
