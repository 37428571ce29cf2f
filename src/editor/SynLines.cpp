// The line list: loading and cutting text into lines, edits that move lines out of the block.
#include "editor/SynLines.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "editor/Allocation.h"
#include "fxt/codec/LineBreaks.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESSARY_LINES_SSE2 1
#endif

namespace tessary::editor {
namespace {

// Chunks grow with the text written to them, from a size a few lines of typing fill to one
// that takes a large paste in a handful of allocations.
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{64} << 20;
// Dead chunk bytes below this are not worth a walk over the whole table to reclaim.
constexpr std::size_t kCompactAbove = std::size_t{16} << 20;
// What one step of emptying chunks may do: table entries looked at, and bytes of lines moved
// (at least one line, whatever its length). Each costs well under a millisecond, so a step
// stays a small part of a keystroke; a text of two million lines is walked in a few dozen
// edits, and a hundred megabytes of lines moved in a hundred.
constexpr std::size_t kStepEntries = std::size_t{1} << 15;
constexpr std::size_t kStepBytes = std::size_t{1} << 20;

// The first byte in text[from, n) that ends a line's bytes (EndsLineBytes), or n. Sixteen bytes at
// a time where SSE2 is there: a load cuts the text into lines in this one pass, where a search per
// kind of byte would read each byte once per kind.
std::size_t NextLineEnd(const char* text, std::size_t from, std::size_t n) {
  std::size_t i = from;
#if defined(TESSARY_LINES_SSE2)
  const __m128i cr = _mm_set1_epi8(kLineBreakCr);
  const __m128i lf = _mm_set1_epi8(kLineBreakLf);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                      _mm_cmpeq_epi8(v, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  while (i < n && !EndsLineBytes(static_cast<std::uint8_t>(text[i]))) ++i;
  return i;
}

}  // namespace

void TSynLines::DropChunks() {
  chunks_.clear();
  sweeping_ = false;
}

std::vector<TSynLines::TChunk>::const_iterator TSynLines::ChunkOf(const std::vector<TChunk>& chunks,
                                                                  std::uint64_t offset) {
  // The last chunk beginning at or before offset.
  return std::upper_bound(chunks.begin(), chunks.end(), offset,
                          [](std::uint64_t o, const TChunk& c) { return o < c.Base; }) -
         1;
}

const char* TSynLines::ChunkBytes(const std::vector<TChunk>& chunks, std::uint64_t offset) {
  const TChunk& c = *ChunkOf(chunks, offset);
  return c.Data.get() + (offset - c.Base);
}

std::string_view TSynLines::Get(int index) const {
  if (index < 0 || index >= Count()) return {};
  const TLineEntry e = table_[static_cast<std::size_t>(index)];
  if (e.IsHeld()) return held_[e.HeldIndex()].View();
  const std::size_t length = e.Length();
  if (length == 0) return {};
  const std::uint64_t offset = e.Offset();
  if (offset < blockSize_) return {block_.get() + offset, length};
  return {ChunkBytes(chunks_, offset), length};
}

TLineEntry TSynLines::HoldNew(std::string_view text) {
  if (freeHeld_.empty()) {
    // The free list has room for every held line, so that letting one go never allocates.
    if (freeHeld_.capacity() < held_.size() + 1)
      freeHeld_.reserve(std::max<std::size_t>(16, 2 * (held_.size() + 1)));
    held_.emplace_back(text);
    return TLineEntry::Held(held_.size() - 1);
  }
  std::uint32_t i = freeHeld_.back();
  held_[i].Assign(text);
  freeHeld_.pop_back();
  return TLineEntry::Held(i);
}

TLineEntry TSynLines::Place(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > TLineEntry::kMaxLength) return HoldNew(text);
  if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < text.size()) {
    AddChunk(text.size());
    // Out of offsets (a block near the top of the range): the line is held apart instead.
    if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < text.size()) {
      retired_.clear();
      return HoldNew(text);
    }
  }
  TChunk& c = chunks_.back();
  std::memcpy(c.Data.get() + c.Used, text.data(), text.size());
  const TLineEntry entry = TLineEntry::At(c.Base + c.Used, text.size());
  c.Used += text.size();
  c.Live += text.size();
  chunkLive_ += text.size();
  // text may have been a view of a line that Compact moved; it is copied now.
  retired_.clear();
  return entry;
}

TLineEntry TSynLines::PlaceWithRoom(std::string_view text, std::size_t room) {
  if (room == text.size()) return Place(text);
  auto held = [&] {
    const TLineEntry e = HoldNew(text);
    try {
      held_[e.HeldIndex()].Reserve(room);
    } catch (...) {
      Release(e);
      throw;
    }
    return e;
  };
  if (room > TLineEntry::kMaxLength) return held();
  // A byte to spare: offset 0 with length 0 is the entry of an empty line with no bytes
  // anywhere, so an empty line with room must not begin there.
  if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < room + 1) {
    AddChunk(room + 1);
    if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < room + 1) {
      retired_.clear();
      return held();
    }
  }
  TChunk& c = chunks_.back();
  if (c.Base + c.Used == 0) ++c.Used;
  std::memcpy(c.Data.get() + c.Used, text.data(), text.size());
  const TLineEntry entry = TLineEntry::At(c.Base + c.Used, text.size());
  c.Used += room;
  c.Live += text.size();
  chunkLive_ += text.size();
  if (text.empty()) {
    ++c.Kept;
    ++kept_;
  }
  retired_.clear();
  return entry;
}

void TSynLines::SetKeepingRoom(int index, std::string_view text) {
  const std::size_t i = static_cast<std::size_t>(index);
  roomKept_ = true;
  if (table_[i].IsHeld()) {
    // A held line's block never shrinks: the old bytes' room is still there.
    held_[table_[i].HeldIndex()].Assign(text);
    return;
  }
  const TLineEntry placed = PlaceWithRoom(text, std::max(text.size(), Get(index).size()));
  Release(table_[i]);
  table_[i] = placed;
}

char* TSynLines::Bytes(int index) noexcept {
  const TLineEntry e = table_[static_cast<std::size_t>(index)];
  if (e.IsHeld()) return held_[e.HeldIndex()].Bytes();
  const std::uint64_t offset = e.Offset();
  if (e.IsBare()) return nullptr;
  if (offset < blockSize_) return block_.get() + offset;
  const TChunk& c = *ChunkOf(chunks_, offset);
  return c.Data.get() + (offset - c.Base);
}

void TSynLines::SetLength(int index, std::size_t old, std::size_t length) noexcept {
  TLineEntry& e = table_[static_cast<std::size_t>(index)];
  if (e.IsHeld()) {
    held_[e.HeldIndex()].Resize(length);
    return;
  }
  const std::uint64_t offset = e.Offset();
  e = e.WithLength(length);
  if (offset < blockSize_ || (offset == 0 && length == 0)) return;
  const auto at = chunks_.begin() + (ChunkOf(chunks_, offset) - chunks_.cbegin());
  at->Live = at->Live - old + length;
  chunkLive_ = chunkLive_ - old + length;
}

void TSynLines::EndJournal() noexcept {
  journaling_ = false;
  roomKept_ = false;
  if (kept_ == 0) return;
  kept_ = 0;
  for (std::size_t i = chunks_.size(); i-- > 0;) {
    TChunk& c = chunks_[i];
    c.Kept = 0;
    if (c.Live > 0) continue;
    if (i + 1 == chunks_.size()) {
      c.Used = 0;
    } else {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (chunkLive_ == 0) DropChunks();
}

void TSynLines::AddChunk(std::size_t need) {
  std::size_t used = 0, total = 0;
  for (const TChunk& c : chunks_) {
    used += c.Used;
    total += c.Size;
  }
  const std::size_t dead = used - chunkLive_;
  // Room kept for lines to be turned back in place would not survive the move.
  const bool reclaim = !roomKept_ && dead >= kCompactAbove && dead >= chunkLive_;
  const std::size_t size = std::max(std::clamp(total, kFirstChunk, kLargestChunk), need);
  const std::uint64_t base =
      chunks_.empty() ? blockSize_ : chunks_.back().Base + chunks_.back().Size;
  if (base + size >= TLineEntry::kOffsetLimit) {
    // Out of offsets, after hundreds of gigabytes written: only moving every line at once
    // starts them again from the block's end. A step under way may hold an entry it is moving.
    if (reclaim && !sweeping_ &&
        blockSize_ + chunkLive_ + std::max(need, chunkLive_ / 2) < TLineEntry::kOffsetLimit) {
      Compact(need);
    }
    return;
  }
  TBlock<char> data = NewBlock(size);
  AdviseHugePages(data.get(), size);
  chunks_.push_back({std::move(data), size, 0, 0, base, 0});
  // The chunks before this one are emptied from now on, a step at each change, into this one
  // and those after it.
  if (reclaim && !sweeping_) {
    sweeping_ = true;
    evacuateBelow_ = base;
    sweep_ = 0;
  }
}

void TSynLines::CompactStep() noexcept {
  if (!sweeping_ || roomKept_) return;
  const auto done = [&] { return chunks_.empty() || chunks_.front().Base >= evacuateBelow_; };
  std::size_t looked = 0, moved = 0;
  try {
    while (looked < kStepEntries && moved < kStepBytes) {
      if (done()) {
        sweeping_ = false;
        return;
      }
      if (sweep_ >= table_.Size()) sweep_ = 0;
      const TLineEntry e = table_[sweep_];
      if (e.HasChunkBytes(blockSize_) && e.Offset() < evacuateBelow_) {
        // Placed behind the others first, then let go where it was: its chunk goes with
        // its last line.
        const TLineEntry placed = Place(Get(static_cast<int>(sweep_)));
        Release(e);
        table_[sweep_] = placed;
        moved += e.Length();
      }
      ++sweep_;
      ++looked;
    }
  } catch (...) {
    // No memory for the move: the line stays where it was, and the next step tries again.
  }
}

void TSynLines::StepAfterChange() noexcept {
  // Inside a journal the step waits for the commit: a paste of many lines is many changes but
  // one keystroke, which must not take many steps.
  if (!journaling_) CompactStep();
}

void TSynLines::Set(int index, std::string_view text) {
  SetLine(index, text);
  StepAfterChange();
}

void TSynLines::Splice(int index, std::size_t at, std::size_t n, std::string_view text) {
  SpliceLine(index, at, n, text);
  StepAfterChange();
}

void TSynLines::Insert(int index, std::string_view text, int count) {
  if (count <= 0) return;
  InsertLinesLogged(index, text, count);
  StepAfterChange();
}

void TSynLines::Delete(int index, int count) {
  if (count <= 0) return;
  DeleteLines(index, count);
  StepAfterChange();
}

void TSynLines::Compact(std::size_t need) {
  // Room for the lines, the one being placed, and as much again as half of them, so that
  // further lines do not call for a new chunk at once.
  const std::size_t size = std::max(kFirstChunk, chunkLive_ + std::max(need, chunkLive_ / 2));
  TBlock<char> data = NewBlock(size);
  std::vector<TChunk> fresh;
  fresh.reserve(1);
  retired_.reserve(retired_.size() + chunks_.size());
  AdviseHugePages(data.get(), size);
  fresh.push_back({std::move(data), size, 0, 0, blockSize_, 0});
  sweeping_ = false;
  TChunk& c = fresh.back();
  // Offsets in the old chunks and the new one overlap, so lines are read through the old list.
  auto move = [&](TLineEntry& e) {
    if (!e.HasChunkBytes(blockSize_)) return;
    const std::size_t length = e.Length();
    std::memcpy(c.Data.get() + c.Used, ChunkBytes(chunks_, e.Offset()), length);
    e = TLineEntry::At(c.Base + c.Used, length);
    c.Used += length;
  };
  for (std::size_t i = 0; i < table_.Size(); ++i) move(table_[i]);
  // The lines a journal would put back move too: they are still some line's until it ends.
  for (TLineEntry& e : replaced_) move(e);
  for (TLineEntry& e : removed_) move(e);
  c.Live = c.Used;
  for (TChunk& old : chunks_) retired_.push_back(std::move(old));
  chunks_ = std::move(fresh);
}

void TSynLines::Release(TLineEntry entry) noexcept {
  if (entry.IsHeld()) {
    const std::size_t i = entry.HeldIndex();
    held_[i].Clear();
    freeHeld_.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  if (!entry.HasChunkBytes(blockSize_)) return;
  const std::size_t length = entry.Length();
  chunkLive_ -= length;
  // The last chunk line gone (a big paste undone): the memory goes back at once.
  if (chunkLive_ == 0 && kept_ == 0) {
    DropChunks();
    return;
  }
  // A chunk all of whose lines were rewritten (the text before an undo, say) goes too, or, the
  // one being filled, is filled again from its start.
  const auto at = chunks_.begin() + (ChunkOf(chunks_, entry.Offset()) - chunks_.cbegin());
  at->Live -= length;
  if (at->Live > 0 || at->Kept > 0) return;
  if (at + 1 == chunks_.end()) {
    at->Used = 0;
  } else {
    chunks_.erase(at);
  }
}

void TSynLines::LogReplaced(int index, TLineEntry entry) {
  replaced_.push_back(entry);
  if (!log_.empty()) {
    TLogRecord& last = log_.back();
    const std::int64_t count = static_cast<std::int64_t>(last.Data);
    // A run of one line goes either way; the line after it decides which.
    if (last.Kind == kReplacedUp && count == 1 && last.Index - 1 == index)
      last.Kind = kReplacedDown;
    if ((last.Kind == kReplacedUp && last.Index + count == index) ||
        (last.Kind == kReplacedDown && last.Index - count == index)) {
      ++last.Data;
      return;
    }
  }
  try {
    log_.push_back({1, index, kReplacedUp, 0, 0});
  } catch (...) {
    replaced_.pop_back();
    throw;
  }
}

void TSynLines::UnlogReplaced() noexcept {
  replaced_.pop_back();
  if (--log_.back().Data == 0) log_.pop_back();
}

void TSynLines::SetLine(int index, std::string_view text) {
  const std::size_t i = static_cast<std::size_t>(index);
  if (journaling_) {
    // The old line stays as it is until the commit; the new one is placed apart.
    LogReplaced(index, table_[i]);
    // The old entry is the journal's alone while placing: were it in the table too, a
    // compaction would copy its bytes twice and count them twice in the chunk's Live.
    table_[i] = TLineEntry{};
    try {
      table_[i] = Place(text);
    } catch (...) {
      table_[i] = replaced_.back();
      UnlogReplaced();
      throw;
    }
    return;
  }
  if (table_[i].IsHeld()) {
    held_[table_[i].HeldIndex()].Assign(text);
    return;
  }
  // Placed before the old bytes are let go: text may be them. Placing may move chunk lines,
  // this one included, so the entry is read afterwards.
  const TLineEntry placed = Place(text);
  Release(table_[i]);
  table_[i] = placed;
}

void TSynLines::SpliceLine(int index, std::size_t at, std::size_t n, std::string_view text) {
  const std::size_t i = static_cast<std::size_t>(index);
  if (table_[i].IsHeld()) {
    THeldLine& line = held_[table_[i].HeldIndex()];
    if (!journaling_) {
      line.Replace(at, n, text);
      return;
    }
    // Edited in place still (a keystroke in a huge line must not copy it): the journal keeps
    // the bytes the edit takes, so that the edit can be reversed.
    const std::size_t lostBefore = lost_.size();
    const bool inRecord = text.size() < kInRecord && n < kInRecord;
    try {
      lost_.append(line.View().substr(at, n));
      if (!inRecord) edits_.push_back({at, text.size(), n});
      try {
        log_.push_back({at, index, kEditedHeld,
                        inRecord ? static_cast<std::uint32_t>(text.size()) : kInRecord,
                        inRecord ? static_cast<std::uint32_t>(n) : kInRecord});
        try {
          line.Replace(at, n, text);
        } catch (...) {
          log_.pop_back();
          throw;
        }
      } catch (...) {
        if (!inRecord) edits_.pop_back();
        throw;
      }
    } catch (...) {
      lost_.resize(lostBefore);
      throw;
    }
    return;
  }
  if (journaling_) LogReplaced(index, table_[i]);
  // Taken out of the block or chunk with the edit made on the way, in one copy. A held line
  // that cannot take the edit goes with the guard; the handler reads only what was there
  // before the try.
  try {
    TPlaced held(*this, HoldNew({}));
    held_[held.Entry().HeldIndex()].AssignSpliced(Get(index), at, n, text);
    if (!journaling_) Release(table_[i]);
    table_[i] = held.Keep();
  } catch (...) {
    if (journaling_) UnlogReplaced();
    throw;
  }
}

void TSynLines::InsertLinesLogged(int index, std::string_view text, int count) {
  // The lines behind the walk of the table stay behind it.
  if (sweeping_ && static_cast<std::size_t>(index) < sweep_)
    sweep_ += static_cast<std::size_t>(count);
  if (!journaling_) {
    InsertLines(index, text, count);
    return;
  }
  // Lines inserted one after another, as a pasted text's are, make one record.
  TLogRecord* last = log_.empty() ? nullptr : &log_.back();
  if (last != nullptr && last->Kind == kInserted &&
      last->Index + static_cast<std::int64_t>(last->Data) == index) {
    InsertLines(index, text, count);
    last->Data += static_cast<std::uint64_t>(count);
    return;
  }
  log_.push_back({static_cast<std::uint64_t>(count), index, kInserted, 0, 0});
  try {
    InsertLines(index, text, count);
  } catch (...) {
    log_.pop_back();
    throw;
  }
}

void TSynLines::InsertLines(int index, std::string_view text, int count) {
  if (text.empty()) {
    // An empty line needs no storage: offset 0, length 0.
    table_.InsertN(static_cast<std::size_t>(index), static_cast<std::size_t>(count), TLineEntry{});
    return;
  }
  // Placing one copy may move the chunk lines, so a text that is a view of one is kept apart
  // for the next.
  std::string copy;
  if (count > 1) {
    copy.assign(text);
    text = copy;
  }
  for (int i = 0; i < count; ++i) {
    try {
      // This line's bytes go with the guard when the table cannot take its entry.
      TPlaced placed(*this, Place(text));
      table_.Insert(static_cast<std::size_t>(index + i), placed.Entry());
      placed.Keep();
    } catch (...) {
      // All or none of the lines: those already in go out again. i is this pass's, set before
      // the try; nothing the try assigns is read here.
      for (int k = 0; k < i; ++k) Release(table_[static_cast<std::size_t>(index + k)]);
      table_.Erase(static_cast<std::size_t>(index), static_cast<std::size_t>(i));
      throw;
    }
  }
}

void TSynLines::DeleteLines(int index, int count) {
  if (sweeping_ && static_cast<std::size_t>(index) < sweep_)
    sweep_ -= std::min(sweep_ - static_cast<std::size_t>(index), static_cast<std::size_t>(count));
  if (journaling_) {
    // The entries are kept, and their lines with them, until the commit.
    const std::size_t before = removed_.size();
    removed_.resize(before + static_cast<std::size_t>(count));
    try {
      log_.push_back({static_cast<std::uint64_t>(count), index, kRemoved, 0, 0});
    } catch (...) {
      removed_.resize(before);
      throw;
    }
    for (int i = 0; i < count; ++i)
      removed_[before + static_cast<std::size_t>(i)] = table_[static_cast<std::size_t>(index + i)];
  } else {
    for (int i = 0; i < count; ++i) Release(table_[static_cast<std::size_t>(index + i)]);
  }
  table_.Erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
}

void TSynLines::BeginJournal() {
  journaling_ = true;
}

void TSynLines::DropJournal() noexcept {
  log_.clear();
  replaced_.clear();
  removed_.clear();
  edits_.clear();
  lost_.clear();
  // A Replace All's journal is large; a keystroke's is one record, kept for the next.
  constexpr std::size_t kKeep = 4096;
  if (removed_.capacity() > kKeep) std::vector<TLineEntry>().swap(removed_);
  if (edits_.capacity() > kKeep) std::vector<THeldEdit>().swap(edits_);
  if (lost_.capacity() > kKeep) std::string().swap(lost_);
}

void TSynLines::CommitJournal() noexcept {
  journaling_ = false;
  for (TLineEntry e : replaced_) Release(e);
  for (TLineEntry e : removed_) Release(e);
  DropJournal();
  EndJournal();
  CompactStep();
}

void TSynLines::RollbackJournal() noexcept {
  RollbackJournalTo(0);
  DropJournal();
  EndJournal();
}

void TSynLines::RollbackJournalTo(std::size_t length) noexcept {
  while (log_.size() > length) {
    const auto r = &log_.back();
    const std::size_t index = static_cast<std::size_t>(r->Index);
    const std::size_t count = static_cast<std::size_t>(r->Data);
    switch (r->Kind) {
      case kReplacedUp:
      case kReplacedDown:
        // The newest first: the run's last line.
        for (std::size_t j = count; j-- > 0;) {
          const std::size_t line = r->Kind == kReplacedUp ? index + j : index - j;
          Release(table_[line]);
          table_[line] = replaced_.back();
          replaced_.pop_back();
        }
        break;
      case kInserted:
        for (std::size_t k = 0; k < count; ++k) Release(table_[index + k]);
        table_.Erase(index, count);
        break;
      case kRemoved:
        // The table kept the room they left: putting them back does not grow it.
        table_.InsertRange(index, removed_.data() + removed_.size() - count, count);
        removed_.resize(removed_.size() - count);
        break;
      case kEditedHeld: {
        // The reverse edit only gives back room the edit made, so it needs no new block.
        const bool inRecord = r->Inserted != kInRecord;
        const THeldEdit e = inRecord
                                ? THeldEdit{static_cast<std::size_t>(r->Data), r->Inserted, r->Lost}
                                : edits_.back();
        held_[table_[index].HeldIndex()].Replace(
            e.At, e.Inserted, std::string_view(lost_).substr(lost_.size() - e.Lost, e.Lost));
        lost_.resize(lost_.size() - e.Lost);
        if (!inRecord) edits_.pop_back();
        break;
      }
    }
    log_.pop_back();
  }
}

void TSynLines::Clear() {
  // Everything goes: the journal has nothing left to put back.
  DropJournal();
  table_.Clear();
  held_.clear();
  freeHeld_.clear();
  DropChunks();
  chunkLive_ = 0;
  kept_ = 0;
  roomKept_ = false;
  block_.reset();
  blockSize_ = 0;
}

void TSynLines::Load(TBlock<char> block, std::size_t start, std::size_t size) {
  TGapBuffer<TLineEntry> table;
  std::deque<THeldLine> held;
  std::vector<std::uint32_t> freeHeld;
  try {
    const char* text = block.get() + start;
    const std::size_t n = size > start ? size - start : 0;
    // A line a little over 50 bytes is the common case; a first guess spares most regrowth.
    table.Reserve(n / 48 + 16);
    std::size_t pos = 0;
    while (pos < n) {
      const std::size_t end = NextLineEnd(text, pos, n);
      const std::size_t length = end - pos;
      // A NUL ends the text; everything behind it is dropped.
      const bool last = end < n && text[end] == '\0';
      if (last && length == 0) break;
      const std::size_t offset = start + pos;
      if (length > TLineEntry::kMaxLength) {
        // Copied now rather than at its first edit: a keystroke must not pay for the copy.
        held.emplace_back(std::string_view(text + pos, length));
        table.PushBack(TLineEntry::Held(held.size() - 1));
      } else {
        table.PushBack(TLineEntry::At(offset, length));
      }
      if (last) break;
      pos = end < n ? PastLineBreak(text, end, n) : n;
    }
    table.ShrinkToFit();
    freeHeld.reserve(held.size());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  DropJournal();
  if (held.size() == table.Size()) {
    // Every line was copied out (a file of one huge line): the block would only double it.
    block.reset();
    size = 0;
  }
  block_ = std::move(block);
  blockSize_ = size;
  table_ = std::move(table);
  held_ = std::move(held);
  freeHeld_ = std::move(freeHeld);
  DropChunks();
  chunkLive_ = 0;
  kept_ = 0;
  roomKept_ = false;
}

std::size_t TSynLines::MemoryUsed() const {
  std::size_t bytes = blockSize_ + table_.Capacity() * sizeof(TLineEntry);
  for (const THeldLine& s : held_) bytes += sizeof(THeldLine) + s.Capacity();
  for (const TChunk& c : chunks_) bytes += c.Size;
  return bytes + freeHeld_.capacity() * sizeof(std::uint32_t);
}

}  // namespace tessary::editor

namespace tessary::editor {

std::string TSynLines::CheckInvariants() const {
  auto broken = [](std::string what, std::size_t at) {
    return what + " (at " + std::to_string(at) + ")";
  };
  if (!retired_.empty()) return "chunks left by a compaction were not freed";
  if (sweeping_ && (chunks_.empty() || chunks_.back().Base < evacuateBelow_))
    return "the chunk being filled is one being emptied";
  // The chunks: in order, past the block, each within its bytes.
  std::size_t live = 0, kept = 0;
  for (std::size_t k = 0; k < chunks_.size(); ++k) {
    const TChunk& c = chunks_[k];
    if (c.Used > c.Size || c.Live > c.Used) return broken("a chunk's Live <= Used <= Size", k);
    if (c.Base < (k == 0 ? blockSize_ : chunks_[k - 1].Base + chunks_[k - 1].Size))
      return broken("a chunk overlaps the block or the chunk before it", k);
    if (c.Base + c.Size > TLineEntry::kOffsetLimit)
      return broken("a chunk lies beyond the offsets an entry can hold", k);
    live += c.Live;
    kept += c.Kept;
  }
  if (live != chunkLive_)
    return "the chunks' Live add up to " + std::to_string(live) + ", chunkLive_ is " +
           std::to_string(chunkLive_);
  if (kept != kept_) return "the chunks' Kept do not add up to kept_";
  if (chunkLive_ == 0 && kept_ == 0 && !chunks_.empty())
    return "chunks are kept while no chunk byte is any line's";

  // Every entry, the table's and the journal's: its bytes where it says, each held line
  // referred to once, each chunk's Live the lengths of the entries in it.
  std::vector<std::size_t> chunkBytes(chunks_.size());
  std::vector<char> heldUse(held_.size());
  auto check = [&](TLineEntry e, std::size_t at, const char* where) -> std::string {
    if (e.IsHeld()) {
      if (e.HeldIndex() >= held_.size())
        return broken(std::string(where) + ": no such held line", at);
      if (heldUse[e.HeldIndex()]++ != 0)
        return broken(std::string(where) + ": a held line is referred to twice", at);
      return {};
    }
    if (e.Offset() >= TLineEntry::kOffsetLimit) return broken(std::string(where) + ": offset", at);
    if (e.Length() == 0) {
      // Only an empty line keeping room in a chunk has an offset worth checking.
      if (!journaling_ || !e.InChunk(blockSize_)) return {};
    } else if (e.Offset() < blockSize_) {
      if (e.Offset() + e.Length() > blockSize_)
        return broken(std::string(where) + ": a line runs past the block's end", at);
      return {};
    }
    if (chunks_.empty() || e.Offset() < chunks_.front().Base)
      return broken(std::string(where) + ": a chunk line in no chunk", at);
    const auto c = ChunkOf(chunks_, e.Offset());
    if (e.Offset() + e.Length() > c->Base + c->Used)
      return broken(std::string(where) + ": a line runs past its chunk's used bytes", at);
    chunkBytes[static_cast<std::size_t>(c - chunks_.cbegin())] += e.Length();
    return {};
  };
  for (std::size_t i = 0; i < table_.Size(); ++i)
    if (std::string s = check(table_[i], i, "line"); !s.empty()) return s;
  for (std::size_t i = 0; i < replaced_.size(); ++i)
    if (std::string s = check(replaced_[i], i, "replaced line"); !s.empty()) return s;
  for (std::size_t i = 0; i < removed_.size(); ++i)
    if (std::string s = check(removed_[i], i, "removed line"); !s.empty()) return s;
  for (std::size_t k = 0; k < chunks_.size(); ++k)
    if (chunkBytes[k] != chunks_[k].Live)
      return broken("a chunk's Live is not the bytes of the lines in it", k);

  // Held lines: each either some line's or free, and the free list never needs to grow.
  for (std::uint32_t i : freeHeld_) {
    if (i >= held_.size()) return broken("the free list names no held line", i);
    if (heldUse[i]++ != 0) return broken("a free held line is in use or free twice", i);
    if (held_[i].Size() != 0) return broken("a free held line keeps bytes", i);
  }
  for (std::size_t i = 0; i < held_.size(); ++i)
    if (heldUse[i] == 0) return broken("a held line is neither in use nor free", i);
  if (freeHeld_.capacity() < held_.size())
    return "the free list has no room for every held line: letting one go could allocate";

  // The journal: its lists as long as its records say.
  if (!journaling_) {
    if (!log_.empty() || !replaced_.empty() || !removed_.empty() || !edits_.empty() ||
        !lost_.empty())
      return "a journal is kept while none is open";
    if (kept_ != 0 || roomKept_) return "room is kept outside a journal";
    return {};
  }
  std::size_t replaced = 0, removed = 0, edits = 0, lost = 0;
  for (std::size_t r = 0; r < log_.size(); ++r) {
    const TLogRecord& rec = log_[r];
    if (rec.Kind != kEditedHeld && rec.Data == 0) return broken("a record of no lines", r);
    switch (rec.Kind) {
      case kReplacedUp:
      case kReplacedDown:
        replaced += static_cast<std::size_t>(rec.Data);
        break;
      case kRemoved:
        removed += static_cast<std::size_t>(rec.Data);
        break;
      case kInserted:
        break;
      case kEditedHeld:
        if (rec.Inserted == kInRecord) {
          if (edits >= edits_.size()) return broken("an edit's record is not in edits_", r);
          lost += edits_[edits++].Lost;
        } else {
          lost += rec.Lost;
        }
        break;
    }
  }
  if (replaced != replaced_.size()) return "the replaced records do not match replaced_";
  if (removed != removed_.size()) return "the removed records do not match removed_";
  if (edits != edits_.size()) return "the edit records do not match edits_";
  if (lost != lost_.size()) return "the edits' lost bytes do not match lost_";
  return {};
}

}  // namespace tessary::editor
