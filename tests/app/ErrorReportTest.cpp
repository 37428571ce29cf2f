// The default error report when memory runs out: an allocation that fails while the report is
// being made never ends the program, and the message still reaches the user.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QToolButton>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "WindowFixture.h"
#include "app/ErrorReport.h"
#include "fxt/io/Streams.h"

// ---- Allocation faults on demand -------------------------------------------------------------
// This test program's own operator new: while armed, the allocation numbered failAt (counted on
// the arming thread from the moment of arming) fails, and so does every later one.

namespace {
std::atomic<bool> armed{false};
std::thread::id armedThread;
long allocations = 0;
long failAt = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (armed.load(std::memory_order_relaxed) && std::this_thread::get_id() == armedThread &&
      ++allocations >= failAt) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace tessary::app::testing {
namespace {

// Memory runs out for good from the n-th allocation on, until the scope ends.
class AllocationFault {
 public:
  explicit AllocationFault(long n) {
    allocations = 0;
    failAt = n;
    armedThread = std::this_thread::get_id();
    armed = true;
  }
  ~AllocationFault() { armed = false; }
  long Made() const { return allocations; }
};

// Captures what is written to standard error while it lives.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    Restore();
    std::fclose(file_);
  }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file_)) text.append(buffer, n);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  FILE* file_ = nullptr;
  int saved_ = -1;
};

using ErrorReportTest = WindowTest;

template <class Error>
void ReportWithFault(const Error& error, long failAt) {
  try {
    throw error;
  } catch (...) {
    AllocationFault fault(failAt);
    ReportCurrentException();
  }
}

TEST_F(ErrorReportTest, AFailingAllocationInTheReportSendsTheMessageToStandardError) {
  struct Case {
    const char* what;
    std::function<void(long)> report;
    std::string written;
  };
  const EOutOfMemory outOfMemory;
  const EFOpenError unopenable("/texts/r\xE9sum\xE9");
  const Case cases[] = {
      {"memory stream", [&](long n) { ReportWithFault(outOfMemory, n); },
       "Tessary: Out of memory while expanding memory stream.\n"},
      {"bad_alloc", [&](long n) { ReportWithFault(std::bad_alloc(), n); },
       "Tessary: Out of memory.\n"},
      // Any error, its name's bytes as they are.
      {"open error", [&](long n) { ReportWithFault(unopenable, n); },
       "Tessary: Cannot open file /texts/r\xE9sum\xE9.\n"},
  };
  const int widgetsBefore = int(QApplication::allWidgets().size());
  for (const Case& c : cases) {
    for (long failAt : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(failAt));
      boxes_.clear();
      StandardErrorCapture captured;
      c.report(failAt);
      EXPECT_EQ(captured.Text(), c.written);
      EXPECT_TRUE(boxes_.empty());
      // No half-built box is left behind among the application's widgets.
      EXPECT_EQ(int(QApplication::allWidgets().size()), widgetsBefore);
    }
  }
  // With memory back, the next report is a box again.
  boxes_.clear();
  ReportWithFault(outOfMemory, 1'000'000);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Out of memory while expanding memory stream.");
}

TEST_F(ErrorReportTest, ABoxThatFailsToShowSendsTheMessageToStandardError) {
  SetModalHook([](QDialog&) -> int { throw std::bad_alloc(); });
  StandardErrorCapture captured;
  try {
    throw EFCreateError("/texts/notes.fxt");
  } catch (...) {
    ReportCurrentException();
  }
  EXPECT_EQ(captured.Text(), "Tessary: Cannot create file /texts/notes.fxt.\n");
}

TEST_F(ErrorReportTest, MemoryRunningOutInAnEventAndAgainInItsReportEndsNothing) {
  StandardErrorCapture captured;
  {
    std::unique_ptr<AllocationFault> fault;
    TFailing failing([&] {
      fault = std::make_unique<AllocationFault>(1);
      throw std::bad_alloc();
    });
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&failing, &event);
    fault.reset();
  }
  EXPECT_EQ(captured.Text(), "Tessary: Out of memory.\n");
  EXPECT_TRUE(boxes_.empty());
}

// Address space this process has mapped, in bytes.
long long MappedBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long long kb = 0;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1) break;
  }
  if (status) std::fclose(status);
  return kb * 1024;
}

// Caps the process's address space a little above what it uses now, until the scope ends.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long long headroom) {
    ::getrlimit(RLIMIT_AS, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = rlim_t(MappedBytes() + headroom);
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

TEST_F(ErrorReportTest, AFileTooBigForMemoryIsReportedAndTheDocumentStays) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer maps far more than any address-space limit allows";
#endif
  // A sparse file: a gigabyte to decode, nothing on disk.
  const QString file = dir_.filePath("huge.fxt");
  ASSERT_EQ(::truncate(QFile::encodeName(WriteRaw("huge.fxt", "")).constData(), 1ll << 30), 0);
  TForm1& window = ShowWindow();
  Model().SetText("[kept]\r\nlines\r\n");
  Model().SetModified(true);
  CurrentFileName = "/doc/kept.fxt";
  TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(file); });
  {
    AddressSpaceLimit limit(256ll << 20);
    window.openbutton->click();
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Out of memory while expanding memory stream.");
  EXPECT_EQ(Lines(), "[kept]|lines");
  EXPECT_TRUE(Model().Document().Modified());
  EXPECT_EQ(CurrentFileName, "/doc/kept.fxt");
  // The program goes on: the same window opens a file that fits.
  const QString small = WriteFxt("small.fxt", "[small]\r\n");
  TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(small); });
  window.openbutton->click();
  EXPECT_EQ(Lines(), "[small]");
}

}  // namespace
}  // namespace tessary::app::testing
