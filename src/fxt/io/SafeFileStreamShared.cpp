// The safe writer's members that are the same on both systems: it is a descriptor underneath,
// and only making, committing and discarding its temporary file differ.
#include "SafeFileStream.h"

namespace tessary {

TSafeFileStream::~TSafeFileStream() {
  if (!done_) Discard();
}

std::int64_t TSafeFileStream::Read(void* buffer, std::int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  return FdRead(fd_, buffer, count);
}

std::int64_t TSafeFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  if (fd_ < 0 || FdWrite(fd_, buffer, count) != count) throw EWriteError();
  return count;
}

std::int64_t TSafeFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return FdSeek(fd_, offset, origin);
}

}  // namespace tessary
