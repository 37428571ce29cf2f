// The real program under an address-space limit too tight for it to start: from the lowest
// limit at which its own code runs up to one where it comes up, every run either comes up and
// quits normally or ends with its message and a failure status, never with a signal.
#include <QString>

#include <gtest/gtest.h>

#include "ProgramRun.h"

namespace tessary::app::testing {
namespace {

constexpr long long kKiB = 1024;

TEST(StartupMemoryTest, TooLittleMemoryEndsWithAMessageNeverACrash) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  // The floor depends on the machine's libraries: below it the system's loader or Qt's own
  // start-up fails before any of the program's code runs, which the driver's first line shows.
  // A step of 2 MiB crosses the region where start-up fails in one place or another.
  int cameUp = 0, failedWithMessage = 0;
  long long firstUp = 0;
  for (long long limit = 40'000 * kKiB; limit <= 400'000 * kKiB; limit += 2'000 * kKiB) {
    const ProgramEnd end = RunProgramToItsEnd(TESSARY_PROGRAM, DriverEnvironment("quit"), limit,
                                              std::chrono::seconds(60));
    if (end.errors.find("driver: loaded\n") == std::string::npos) continue;
    SCOPED_TRACE(::testing::Message() << "limit " << limit / kKiB << " KiB\n" << end.errors);
    ASSERT_TRUE(end.finished);
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
    if (end.status == 0) {
      EXPECT_NE(end.errors.find("driver: window shown\n"), std::string::npos);
      ++cameUp;
      if (firstUp == 0) firstUp = limit;
      // Well past the floor there is nothing left to learn.
      if (limit > firstUp + 40'000 * kKiB) break;
    } else {
      EXPECT_NE(end.errors.find("Tessary: "), std::string::npos) << "no message";
      ++failedWithMessage;
    }
  }
  // The range reached the program's own start-up failing, and a start that succeeded.
  EXPECT_GT(failedWithMessage, 0);
  EXPECT_GT(cameUp, 0);
}

}  // namespace
}  // namespace tessary::app::testing
