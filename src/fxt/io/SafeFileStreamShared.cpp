// The safe writer's members that are the same on both systems: it is a descriptor underneath,
// and only making, committing and discarding its temporary file differ.
#include "fxt/io/SafeFileStream.h"

#include <algorithm>
#include <random>
#include <utility>

namespace tessary {

ESaveError::ESaveError(const std::string& fileName, std::string reason, std::string keptAt)
    : EStreamError("Cannot save file " + fileName + ": " + reason),
      reason_(std::move(reason)),
      keptAt_(std::move(keptAt)) {}

std::string TemporaryName(const std::string& folder, const std::string& base) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(8, 'x');
  for (char& ch : suffix) ch = kDigits[rng() % (sizeof(kDigits) - 1)];
  constexpr std::size_t kNameMax = 255, kAdded = 14;  // ".", ".", eight, ".tmp"
  std::size_t cut = std::min(base.size(), kNameMax - kAdded);
  // Never inside a UTF-8 sequence: Windows could not turn the name into UTF-16 at all.
  while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
    --cut;
  return folder + "." + base.substr(0, cut) + "." + suffix + ".tmp";
}

TSafeFileStream::~TSafeFileStream() {
  if (!done_) Discard();
}

std::int64_t TSafeFileStream::Read(void* buffer, std::int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  return FdRead(fd_, buffer, count);
}

std::int64_t TSafeFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  MakeRoomFor(count);
  if (fd_ < 0 || FdWrite(fd_, buffer, count) != count) throw EWriteError();
  return count;
}

std::int64_t TSafeFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return FdSeek(fd_, offset, origin);
}

}  // namespace tessary
