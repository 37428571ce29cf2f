// The shared main of the window tests: GoogleTest on Qt's offscreen platform, one application
// object for the whole run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include "app/Application.h"

int main(int argc, char** argv) {
  // Running a test program by hand (or listing its tests) needs no display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tessary::app::TApplication application(argc, argv);
#ifdef Q_OS_WIN
  // The offscreen platform on Windows knows no aliases, and its fonts from a folder give text
  // drawn glyph by glyph nothing but empty boxes. The window's families get the stand-ins
  // fontconfig gives the Linux runs, loaded as the application's own fonts.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    const QDir fonts(QStringLiteral("/usr/share/fonts/truetype/liberation"));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
      QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
  }
#endif
  return RUN_ALL_TESTS();
}
