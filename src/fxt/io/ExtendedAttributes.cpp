// Copying extended attributes through the xattr calls, so that an ACL needs no library of its own:
// the kernel keeps it as the value of system.posix_acl_access.
#include "fxt/io/ExtendedAttributes.h"

#include <cerrno>
#include <functional>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

namespace tessary {
namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// Calls `get` with a buffer until it fits what it asks for; the list or value may grow between
// the call that measures it and the one that reads it. Returns false, errno set, on failure.
bool ReadGrowing(const std::function<ssize_t(char*, size_t)>& get, std::vector<char>& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = get(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// The names in a list from listxattr, each ended by a NUL byte.
std::vector<std::string> Names(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// A file system without extended attributes has none to lose.
bool Unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

bool CopyExtendedAttributes(const std::string& from, int to) {
  std::vector<char> list;
  if (!ReadGrowing([&](char* b, size_t n) { return ::llistxattr(from.c_str(), b, n); }, list)) {
    // A file removed meanwhile has nothing left to lose; the new one takes its name afresh.
    return Unsupported(errno) || errno == ENOENT;
  }
  const std::vector<std::string> names = Names(list);
  std::vector<char> value, present;
  for (const std::string& name : names) {
    const auto getFrom = [&](char* b, size_t n) {
      return ::lgetxattr(from.c_str(), name.c_str(), b, n);
    };
    if (!ReadGrowing(getFrom, value)) {
      // Removed since it was listed: nothing to carry.
      if (errno == ENODATA) continue;
      return false;
    }
    // Already there as it should be (a security label the system gives every file alike).
    const auto getTo = [&](char* b, size_t n) { return ::fgetxattr(to, name.c_str(), b, n); };
    if (ReadGrowing(getTo, present) && present == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  std::vector<char> ownList;
  if (!ReadGrowing([&](char* b, size_t n) { return ::flistxattr(to, b, n); }, ownList))
    return Unsupported(errno);
  for (const std::string& name : Names(ownList)) {
    if (name != kAccessAcl) continue;
    bool kept = false;
    for (const std::string& theirs : names) kept |= theirs == name;
    if (!kept && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  return true;
}

}  // namespace tessary
