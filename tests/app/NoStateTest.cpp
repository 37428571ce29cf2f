// The real program keeps no state between runs: a run that goes through Qt's own open and save
// dialogs, saves a file and quits leaves the user's home, configuration, cache and data folders
// exactly as empty as it found them.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace tessary::app::testing {
namespace {

// Everything below a folder, as paths relative to it.
QStringList Contents(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  return found;
}

TEST(NoStateTest, OpenAndSaveThroughTheDialogsWriteNothingToTheUsersFolders) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir top(root.path());
  // Each XDG folder apart from HOME, so a write to any of them is caught on its own; the
  // runtime folder is the session's, not the user's, and is not looked at.
  const QStringList userFolders = {"home", "config", "cache", "data"};
  for (const QString& name : userFolders + QStringList{"runtime", "work"}) {
    ASSERT_TRUE(top.mkdir(name));
  }
  ASSERT_TRUE(QFile::setPermissions(top.filePath("runtime"), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner));
  auto at = [&](const char* name) { return top.filePath(name).toStdString(); };
  std::vector<std::string> env = DriverEnvironment("dialogs");
  env.push_back("HOME=" + at("home"));
  env.push_back("XDG_CONFIG_HOME=" + at("config"));
  env.push_back("XDG_CACHE_HOME=" + at("cache"));
  env.push_back("XDG_DATA_HOME=" + at("data"));
  env.push_back("XDG_RUNTIME_DIR=" + at("runtime"));
  env.push_back("TESSARY_DRIVER_FOLDER=" + at("work"));

  const ProgramEnd end = RunProgramToItsEnd(TESSARY_PROGRAM, env, 0, std::chrono::seconds(90));
  ASSERT_TRUE(end.finished) << end.errors;
  EXPECT_TRUE(end.exited && end.status == 0) << end.signal << "\n" << end.errors;
  // The run did what it was meant to: both dialogs answered, the file written and read back.
  EXPECT_NE(end.errors.find("driver: saved\n"), std::string::npos) << end.errors;
  EXPECT_NE(end.errors.find("driver: opened\n"), std::string::npos) << end.errors;
  EXPECT_EQ(end.errors.find("Tessary:"), std::string::npos) << "no error report\n" << end.errors;
  EXPECT_TRUE(QFileInfo(top.filePath("work/saved.fxt")).isFile());

  for (const QString& name : userFolders) {
    EXPECT_EQ(Contents(top.filePath(name)), QStringList()) << name.toStdString();
  }
}

}  // namespace
}  // namespace tessary::app::testing
