// The least any reader of a pipe can do: widen the pipe as fxtconv does, read it into one
// buffer of fxtconv's block size, and drop the bytes. `cat file | pipe_floor` set beside
// `cat file | fxtconv decode` shows how much of the pipe's time is the converter's own.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

int main() {
#if defined(F_SETPIPE_SZ)
  if (::fcntl(0, F_GETPIPE_SZ) < (1 << 20)) (void)::fcntl(0, F_SETPIPE_SZ, 1 << 20);
#endif
  constexpr std::size_t kBlock = 512 * 1024;
  auto buffer = std::make_unique<char[]>(kBlock);
  unsigned long long total = 0;
  for (;;) {
    const ssize_t n = ::read(0, buffer.get(), kBlock);
    if (n > 0) {
      total += static_cast<unsigned long long>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      std::perror("pipe_floor: standard input");
      return 1;
    }
  }
  return total == 0 ? 1 : 0;
}
