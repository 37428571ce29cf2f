// The program's entry: tessary [FILE] opens FILE when it names an existing file.
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Application.h"
#include "app/ErrorReport.h"
#include "app/FileNames.h"
#include "app/Unit1.h"
#include "fxt/io/SysCalls.h"

#ifdef _WIN32
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>
#endif

// Qt's containers (QString, QList, QByteArray) take their memory from malloc and throw when it
// fails, past operator new and its handler, and libxcb drops its connection. So the program's
// malloc, calloc and realloc are glibc's, tried once more when the error report's reserve can
// be given back for them (on threads other than the main one: see ErrorReport.h); free and the
// aligned forms stay glibc's own. The sanitizers bring allocators of their own.
#if defined(TESSARY_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARY_SANITIZER_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TESSARY_SANITIZER_ALLOCATOR
#endif
#endif
#if defined(__GLIBC__) && !defined(TESSARY_SANITIZER_ALLOCATOR)
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

void* malloc(std::size_t size) noexcept {
  void* block = __libc_malloc(size);
  if (!block && size && tessary::app::LendMemoryReserve(size)) block = __libc_malloc(size);
  return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  if (!block && count && size && size <= SIZE_MAX / count &&
      tessary::app::LendMemoryReserve(count * size)) {
    block = __libc_calloc(count, size);
  }
  return block;
}

void* realloc(void* block, std::size_t size) noexcept {
  void* moved = __libc_realloc(block, size);
  if (!moved && size && tessary::app::LendMemoryReserve(size)) moved = __libc_realloc(block, size);
  return moved;
}
}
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
    // Memory ran out while the application object was being made, most likely inside Qt's
    // code, or the threads it keeps could not be started: nothing of Qt's runs again, not even
    // the destructors of its statics, which may wait on what the error left held.
    tessary::app::EndWithCurrentException();
  }
}
