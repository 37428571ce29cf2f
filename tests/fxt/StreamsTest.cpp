// The stream layer: memory stream growth and positioning, file stream errors with their
// exact messages, and failures injected below the file stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FxtTestUtil.h"
#include "TempDir.h"
#include "fxt/io/Streams.h"
#include "fxt/io/SysCalls.h"

// An impossible allocation must come back as a null pointer under the sanitizer too, as it
// does in a plain build, so that the memory stream can report it.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace tessary {
namespace {

TEST(MemoryStream, GrowsAcrossManyWritesAndKeepsItsBytes) {
  TMemoryStream s;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    s.WriteBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
    expected += piece;
  }
  EXPECT_EQ(s.Size(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(test::ToString(s), expected);
}

// Filling a stream of unknown final size by many small writes must cost time in proportion
// to the bytes: growth to the exact size asked for makes it quadratic. Time N and 4N in the
// same run; a linear fill gives about 4, a quadratic one 16.
// The block grows by a constant factor, so many small writes move it a few dozen times, and
// a size the caller reserves is taken as it is.
TEST(MemoryStream, GrowsGeometricallyAndReservesExactly) {
  TMemoryStream s;
  int growths = 0;
  std::int64_t capacity = s.Capacity();
  for (int i = 0; i < (4 << 20); ++i) {
    s.WriteBuffer("0123456789ab", 12);
    if (s.Capacity() != capacity) ++growths;
    capacity = s.Capacity();
  }
  EXPECT_LE(growths, 40);
  EXPECT_GE(s.Capacity(), s.Size());
  TMemoryStream known;
  known.Reserve(1000003);
  EXPECT_EQ(known.Capacity(), 1000003);
  known.SetSize(1000003);
  EXPECT_EQ(known.Capacity(), 1000003);
}

TEST(MemoryStream, ManySmallWritesTakeLinearTime) {
  // Blocks of a megabyte and more always come fresh from the system, as the first fill of a
  // large document does; left to itself, malloc would keep the smaller size's block warm
  // between rounds and time page faults against none.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Processor time of this process, page faults included, so that other work on the machine
  // does not count.
  auto now = [] {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  auto fill = [&](std::int64_t bytes) {
    const double start = now();
    TMemoryStream s;
    const char piece[13] = "0123456789ab";
    for (std::int64_t n = 0; n < bytes; n += 12) s.WriteBuffer(piece, 12);
    return now() - start;
  };
  // The two sizes take turns, so that a busy spell of the machine costs both alike; the best
  // of each is compared.
  const std::int64_t n = std::int64_t{8} << 20;
  double small = 1e9, large = 1e9;
  for (int round = 0; round < 5; ++round) {
    small = std::min(small, fill(n));
    large = std::min(large, fill(4 * n));
  }
  EXPECT_LT(large / small, 8.0) << "N: " << small << " s, 4N: " << large << " s";
}

TEST(MemoryStream, ReadSeekAndWritePastTheEnd) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  char buf[8] = {};
  s.SetPosition(4);
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
  // A write past the end fills the gap with zeros.
  s.Seek(3, TSeekOrigin::soEnd);
  s.WriteBuffer("z", 1);
  EXPECT_EQ(test::ToString(s), std::string("abcdef\0\0\0z", 10));
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(test::ToString(s), "ab");
  char* block = s.ReleaseMemory();
  EXPECT_EQ(std::string(block, 2), "ab");
  std::free(block);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, ImpossibleGrowthIsOutOfMemory) {
  TMemoryStream s;
  try {
    s.SetSize(std::int64_t{1} << 61);
    FAIL() << "no error";
  } catch (const EOutOfMemory& e) {
    EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
  }
  EXPECT_EQ(s.Size(), 0);
}

// Sizes and positions near the top of the 64-bit range must fail as memory errors, not wrap
// around into a small block that the copy then overruns.
TEST(MemoryStream, GrowthToTheEndOfTheRangeIsOutOfMemory) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const char bytes[16] = {};
  {
    TMemoryStream s;
    EXPECT_THROW(s.SetSize(kMax), EOutOfMemory);
    EXPECT_EQ(s.Size(), 0);
  }
  for (const std::int64_t at : {kMax - 2, kMax - 16, kMax / 2 + kMax / 4}) {
    SCOPED_TRACE(at);
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(at);
    EXPECT_THROW(s.Write(bytes, sizeof bytes), EOutOfMemory);
    EXPECT_EQ(s.Size(), 3);
  }
  // A relative seek past the end of the range stops at its end instead of wrapping.
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Seek(kMax, TSeekOrigin::soEnd), kMax);
  EXPECT_EQ(s.Seek(kMax, TSeekOrigin::soCurrent), kMax);
  char one = 0;
  EXPECT_EQ(s.Read(&one, 1), 0);
}

TEST(FileStream, OpenRefusesWhatIsNotARegularFile) {
  test::TTempDir dir;
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name :
       {dir.Path("missing.fxt"), fifo, std::string("/dev/zero"), dir.Path("")}) {
    SCOPED_TRACE(name);
    try {
      TFileStream s(name, TFileStream::Mode::fmOpenRead);
      ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
  }
}

TEST(FileStream, CreateFailureNamesTheFileAsPassed) {
  test::TTempDir dir;
  const std::string name = dir.Path("no/such/folder.fxt");
  try {
    TFileStream s(name, TFileStream::Mode::fmCreate);
    FAIL() << "created";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
  }
}

TEST(FileStream, WritesAndReadsBack) {
  test::TTempDir dir;
  const std::string name = dir.Path("a.bin");
  {
    TFileStream out(name, TFileStream::Mode::fmCreate);
    out.WriteBuffer("hello", 5);
  }
  TFileStream in(name, TFileStream::Mode::fmOpenRead);
  EXPECT_EQ(in.Size(), 5);
  char buf[5];
  in.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(in.Read(buf, 5), 0);
  try {
    in.ReadBuffer(buf, 1);
    FAIL() << "read past the end";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

TEST(FileStream, FailedWriteIsAWriteError) {
  test::TTempDir dir;
  TFileStream out(dir.Path("full.bin"), TFileStream::Mode::fmCreate);
  TSysCalls calls = SysCalls();
  calls.write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  TSysCallsOverride full(calls);
  try {
    out.WriteBuffer("data", 4);
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

// Standard input or output may come as a pipe that another user of it has made non-blocking;
// a slow other end is then waited for, not taken for a failure or for the end of the data.
TEST(FileStream, NonBlockingPipesWaitForTheOtherEnd) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  std::string got, readError, writeError;
  std::thread reader([&] {
    try {
      std::unique_ptr<TFileStream> in(TFileStream::FromDescriptor(fds[0]));
      char buf[100000];
      for (;;) {
        const std::int64_t n = in->Read(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        // Slower than the writer, so that it finds the pipe full now and then.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } catch (const std::exception& e) {
      readError = e.what();
    }
  });
  try {
    // Give the reader time to find the pipe empty first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::unique_ptr<TFileStream> out(TFileStream::FromDescriptor(fds[1]));
    out->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  } catch (const std::exception& e) {
    writeError = e.what();
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(writeError, "");
  EXPECT_EQ(readError, "");
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
}

}  // namespace
}  // namespace tessary
