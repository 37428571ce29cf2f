// The places a Replace All changed and the bytes each held, kept for undoing it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "SynEditTypes.h"

namespace tessary::editor {

// The places of a change of many places at once: where each began, ascending within a line and
// numbered as before the change, and the bytes each held. A whole-document replacement may have
// millions of them, so they are kept in blocks of a fixed count rather than in arrays that grow
// by copying into ever larger allocations.
class TSynManyPlaces {
 public:
  TSynManyPlaces(std::size_t length, std::string_view replacement)
      : length_(length), replacement_(replacement) {}

  std::size_t Length() const { return length_; }  // bytes each place held
  // What each place became.
  std::string_view Replacement() const { return replacement_; }
  std::size_t Count() const { return count_; }
  TBufferCoord Start(std::size_t k) const { return starts_[k / kBlock][k % kBlock]; }
  std::string_view Old(std::size_t k) const {
    return std::string_view(old_[k / kBlock]).substr((k % kBlock) * length_, length_);
  }
  void Add(TBufferCoord start, std::string_view old) {
    if (count_ % kBlock == 0) {
      starts_.emplace_back().reserve(kBlock);
      old_.emplace_back().reserve(kBlock * length_);
    }
    starts_.back().push_back(start);
    old_.back().append(old);
    ++count_;
  }

 private:
  static constexpr std::size_t kBlock = 2048;
  std::size_t length_;
  std::string replacement_;
  std::size_t count_ = 0;
  std::vector<std::vector<TBufferCoord>> starts_;
  std::vector<std::string> old_;
};

}  // namespace tessary::editor
