// The places a change of many places (Replace All, a column paste) changed and the bytes each
// held, kept for undoing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/SynEditTypes.h"

namespace tessary::editor {

// The places of a change of many places at once: where each began, ascending within a line and
// numbered as before the change, and the bytes each held. A whole-document change may have
// millions of them, so they are kept in blocks of a fixed count rather than in arrays that grow
// by copying into ever larger allocations.
//
// Each place became either the one replacement (Replace All) or, for a change made with
// Varied, a text of its own (a column paste puts a different row on each line); a varied change
// has at most one place a line.
class TSynManyPlaces {
 public:
  TSynManyPlaces(std::size_t length, std::string_view replacement)
      : length_(length), replacement_(replacement) {}
  // Places that each held length bytes and became the text given with it to Add.
  static TSynManyPlaces Varied(std::size_t length) {
    TSynManyPlaces places(length, {});
    places.varied_ = true;
    return places;
  }

  std::size_t Length() const { return length_; }  // bytes each place held
  bool IsVaried() const { return varied_; }
  // What each place became, when they all became the same.
  std::string_view Replacement() const { return replacement_; }
  std::size_t Count() const { return count_; }
  TBufferCoord Start(std::size_t k) const { return starts_[k / kBlock][k % kBlock]; }
  std::string_view Old(std::size_t k) const {
    return std::string_view(old_[k / kBlock]).substr((k % kBlock) * length_, length_);
  }
  // What place k became.
  std::string_view New(std::size_t k) const {
    if (!varied_) return replacement_;
    const std::vector<std::uint32_t>& ends = newEnds_[k / kBlock];
    const std::size_t i = k % kBlock;
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(new_[k / kBlock]).substr(from, ends[i] - from);
  }
  void Add(TBufferCoord start, std::string_view old) {
    if (count_ % kBlock == 0) NewBlock();
    starts_.back().push_back(start);
    old_.back().append(old);
    ++count_;
  }
  // For a varied change: the place also became text. All or nothing.
  void Add(TBufferCoord start, std::string_view old, std::string_view text) {
    if (count_ % kBlock == 0) NewBlock();
    std::string& texts = new_.back();
    const std::size_t size = texts.size();
    texts.append(text);
    try {
      newEnds_.back().push_back(static_cast<std::uint32_t>(texts.size()));
    } catch (...) {
      texts.resize(size);
      throw;
    }
    starts_.back().push_back(start);
    old_.back().append(old);
    ++count_;
  }

 private:
  void NewBlock() {
    // Reserved whole, so that adding to a block cannot fail half way.
    starts_.emplace_back().reserve(kBlock);
    old_.emplace_back().reserve(kBlock * length_);
    if (varied_) {
      newEnds_.emplace_back().reserve(kBlock);
      new_.emplace_back();
    }
  }

  static constexpr std::size_t kBlock = 2048;
  std::size_t length_;
  std::string replacement_;
  bool varied_ = false;
  std::size_t count_ = 0;
  std::vector<std::vector<TBufferCoord>> starts_;
  std::vector<std::string> old_;
  // A varied change's texts, a block's back to back, and where each ends in its block.
  std::vector<std::string> new_;
  std::vector<std::vector<std::uint32_t>> newEnds_;
};

}  // namespace tessary::editor
