// The least any reader of a pipe can do: widen the pipe and read it with fxtconv's own calls and
// block size, and drop the bytes. `cat file | pipe_floor` set beside `cat file | fxtconv decode`
// shows how much of the pipe's time is the converter's own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ConvSys.h"
#include "fxt/io/SysCalls.h"

int main() {
  namespace sys = tessary::fxtconv::sys;
  sys::WidenPipe(0);
  constexpr std::size_t kBlock = 512 * 1024;  // fxtconv's read block
  auto buffer = std::make_unique<char[]>(kBlock);
  unsigned long long total = 0;
  for (;;) {
    const long long n = tessary::ReadOnce(0, buffer.get(), kBlock);
    if (n < 0) {
      std::fprintf(stderr, "pipe_floor: standard input: %s\n", std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    total += static_cast<unsigned long long>(n);
  }
  return total == 0 ? 1 : 0;
}
