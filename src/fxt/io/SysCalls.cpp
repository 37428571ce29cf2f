// The default system-call table and its scoped replacement.
#include "SysCalls.h"

#include <unistd.h>

namespace tessary {

TSysCalls& SysCalls() {
  static TSysCalls calls{&::write, &::fsync, &::close};
  return calls;
}

TSysCallsOverride::TSysCallsOverride(const TSysCalls& replacement) : saved_(SysCalls()) {
  SysCalls() = replacement;
}

TSysCallsOverride::~TSysCallsOverride() {
  SysCalls() = saved_;
}

}  // namespace tessary
