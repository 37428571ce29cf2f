// The line list: loading and cutting text into lines, edits that move lines out of the block.
#include "SynLines.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tessary::editor {

TSynLines::~TSynLines() {
  std::free(block_);
}

std::string_view TSynLines::Get(int index) const {
  if (index < 0 || index >= Count()) return {};
  std::uint64_t e = table_[static_cast<std::size_t>(index)];
  if (e & kHeld) return held_[static_cast<std::size_t>(e & ~kHeld)];
  std::size_t length = static_cast<std::size_t>(e & kMaxLength);
  if (length == 0) return {};
  return {block_ + (e >> kLengthBits), length};
}

std::uint64_t TSynLines::HoldNew(std::string_view text) {
  if (freeHeld_.empty()) {
    held_.emplace_back(text);
    return kHeld | (held_.size() - 1);
  }
  std::uint32_t i = freeHeld_.back();
  held_[i].assign(text.data(), text.size());
  freeHeld_.pop_back();
  return kHeld | i;
}

void TSynLines::Release(std::uint64_t entry) {
  if (!(entry & kHeld)) return;
  std::uint32_t i = static_cast<std::uint32_t>(entry & ~kHeld);
  std::string().swap(held_[i]);
  freeHeld_.push_back(i);
}

void TSynLines::Set(int index, std::string_view text) {
  std::uint64_t& e = table_[static_cast<std::size_t>(index)];
  if (e & kHeld) {
    held_[static_cast<std::size_t>(e & ~kHeld)].assign(text.data(), text.size());
  } else {
    e = HoldNew(text);
  }
}

void TSynLines::Assign(int index, std::string&& text) {
  std::uint64_t& e = table_[static_cast<std::size_t>(index)];
  if (!(e & kHeld)) e = HoldNew({});
  held_[static_cast<std::size_t>(e & ~kHeld)] = std::move(text);
}

std::string& TSynLines::Edit(int index) {
  std::uint64_t& e = table_[static_cast<std::size_t>(index)];
  if (!(e & kHeld)) e = HoldNew(Get(index));
  return held_[static_cast<std::size_t>(e & ~kHeld)];
}

void TSynLines::Insert(int index, std::string_view text, int count) {
  if (count <= 0) return;
  if (text.empty()) {
    // An empty line needs no storage: offset 0, length 0.
    table_.InsertN(static_cast<std::size_t>(index), static_cast<std::size_t>(count), 0);
    return;
  }
  for (int i = 0; i < count; ++i) {
    std::uint64_t e = HoldNew(text);
    try {
      table_.Insert(static_cast<std::size_t>(index + i), e);
    } catch (...) {
      Release(e);
      throw;
    }
  }
}

void TSynLines::Delete(int index, int count) {
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) Release(table_[static_cast<std::size_t>(index + i)]);
  table_.Erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
}

void TSynLines::Clear() {
  table_.Clear();
  held_.clear();
  freeHeld_.clear();
  std::free(block_);
  block_ = nullptr;
  blockSize_ = 0;
}

void TSynLines::Load(char* block, std::size_t start, std::size_t size) {
  TGapBuffer<std::uint64_t> table;
  std::deque<std::string> held;
  try {
    const char* text = block + start;
    std::size_t n = size > start ? size - start : 0;
    if (n > 0) {
      // A NUL ends the text; everything behind it is dropped.
      if (const void* nul = std::memchr(text, 0, n)) n = static_cast<const char*>(nul) - text;
    }
    // A line a little over 50 bytes is the common case; a first guess spares most regrowth.
    table.Reserve(n / 48 + 16);
    // The next CR and LF are looked up with memchr and kept until passed, so the text is
    // scanned by the library's vector search rather than byte by byte.
    std::size_t nextCR = 0, nextLF = 0;
    bool needCR = true, needLF = true;
    std::size_t pos = 0;
    while (pos < n) {
      if (needCR) {
        const void* p = std::memchr(text + pos, '\r', n - pos);
        nextCR = p ? static_cast<const char*>(p) - text : n;
        needCR = false;
      }
      if (needLF) {
        const void* p = std::memchr(text + pos, '\n', n - pos);
        nextLF = p ? static_cast<const char*>(p) - text : n;
        needLF = false;
      }
      std::size_t end = nextCR < nextLF ? nextCR : nextLF;
      std::size_t length = end - pos;
      std::size_t offset = start + pos;
      if (length > kMaxLength) {
        // Copied now rather than at its first edit: a keystroke must not pay for the copy.
        held.emplace_back(text + pos, length);
        table.PushBack(kHeld | (held.size() - 1));
      } else {
        table.PushBack((static_cast<std::uint64_t>(offset) << kLengthBits) | length);
      }
      pos = end;
      if (pos < n && text[pos] == '\r') ++pos;
      if (pos < n && text[pos] == '\n') ++pos;
      if (nextCR < pos) needCR = true;
      if (nextLF < pos) needLF = true;
    }
    table.ShrinkToFit();
  } catch (const std::bad_alloc&) {
    std::free(block);
    throw EOutOfMemory();
  } catch (...) {
    std::free(block);
    throw;
  }
  std::free(block_);
  if (held.size() == table.Size()) {
    // Every line was copied out (a file of one huge line): the block would only double it.
    std::free(block);
    block = nullptr;
    size = 0;
  }
  block_ = block;
  blockSize_ = size;
  table_ = std::move(table);
  held_ = std::move(held);
  freeHeld_.clear();
}

void TSynLines::SaveTo(TStream& stream) const {
  // Lines are gathered into a buffer and written in large pieces; a line longer than the
  // buffer goes out on its own.
  constexpr std::size_t kChunk = 1 << 16;
  std::string buffer;
  buffer.reserve(kChunk);
  auto flush = [&] {
    if (!buffer.empty())
      stream.WriteBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    buffer.clear();
  };
  for (int i = 0; i < Count(); ++i) {
    std::string_view line = Get(i);
    if (buffer.size() + line.size() + 2 > kChunk) flush();
    if (line.size() + 2 > kChunk) {
      stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
    } else {
      buffer.append(line);
    }
    buffer.append("\r\n", 2);
  }
  flush();
}

std::size_t TSynLines::MemoryUsed() const {
  std::size_t bytes = blockSize_ + table_.Capacity() * sizeof(std::uint64_t);
  for (const std::string& s : held_) bytes += sizeof(std::string) + s.capacity();
  return bytes + freeHeld_.capacity() * sizeof(std::uint32_t);
}

}  // namespace tessary::editor
