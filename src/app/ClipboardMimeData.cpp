// What the editor puts on the system clipboard: its own bytes, turned into text only when asked.
#include "app/ClipboardMimeData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <utility>

#include "fxt/codec/LineBreaks.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESSARY_CLIPBOARD_SSE2 1
#endif

namespace tessary::app {

namespace {

const QLatin1String kPlainText("text/plain");
// The names other programs ask for the same text by: GTK asks for text/plain;charset=utf-8 on
// Wayland, where Qt maps nothing, and X11 clients for the ICCCM targets. All but STRING take
// UTF-8; STRING is Latin-1.
const QLatin1String kUtf8Text[] = {QLatin1String("text/plain;charset=utf-8"),
                                   QLatin1String("UTF8_STRING"), QLatin1String("TEXT")};
const QLatin1String kLatin1Text("STRING");

QStringList TextFormats() {
  QStringList formats{kPlainText};
  for (const QLatin1String& name : kUtf8Text) formats.append(name);
  formats.append(kLatin1Text);
  return formats;
}

bool IsUtf8Text(const QString& mimeType) {
  if (mimeType == kPlainText) return true;
  for (const QLatin1String& name : kUtf8Text)
    if (mimeType == name) return true;
  return false;
}

bool IsText(const QString& mimeType) {
  return IsUtf8Text(mimeType) || mimeType == kLatin1Text;
}

// STRING holds Latin-1 alone: a text with other characters is not offered that way rather than
// changed.
QVariant AsLatin1(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 0xFF) return {};
  return text.toLatin1();
}

// The longest stretch handed to the code page at a time, so that a text of mostly ASCII with a
// few other bytes soon returns to the block copy below.
constexpr std::size_t kRun = 64;

// Copies the bytes from in up to the first CR or byte above 0x7F, as they are (each one unit),
// and returns how many those are. Works sixteen bytes at a time and stops short of the last
// sixteen, which the caller takes; it may store up to sixteen units past the count it returns.
template <typename Unit>
std::size_t CopyPlain(const char* in, std::size_t n, Unit* out) {
  std::size_t i = 0;
#if defined(TESSARY_CLIPBOARD_SSE2)
  const __m128i cr = _mm_set1_epi8(kLineBreakCr);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if constexpr (sizeof(Unit) == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    } else {
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
    const unsigned stop =
        unsigned(_mm_movemask_epi8(v)) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    if (stop != 0) return i + std::size_t(std::countr_zero(stop));
  }
#else
  (void)in, (void)n, (void)out;
#endif
  return i;
}

std::size_t PageConvert(const editor::TCodePage& page, std::string_view bytes, char* out) {
  return page.ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
}
std::size_t PageConvert(const editor::TCodePage& page, std::string_view bytes, char16_t* out) {
  page.ToUtf16(bytes, out);
  return bytes.size();
}

// Converts text[from, to) into out and returns the end of what it wrote. A CR followed by LF is
// dropped, also when the LF lies beyond to; a lone CR stays. out has room for three units a
// byte plus sixteen (UTF-8), or for one unit a byte of all of text from from on (UTF-16).
template <typename Unit>
Unit* ConvertRange(std::string_view text, std::size_t from, std::size_t to, Unit* out,
                   const editor::TCodePage& page) {
  std::size_t i = from;
  while (i < to) {
    const std::size_t plain = CopyPlain(text.data() + i, to - i, out);
    i += plain;
    out += plain;
    if (i == to) break;
    if (text[i] == kLineBreakCr) {
      // The CR of a CR LF goes; its LF, copied next, is the break another program reads.
      if (PastLineBreak(text.data(), i, text.size()) == i + 1) *out++ = Unit(kLineBreakCr);
      ++i;
      continue;
    }
    const std::size_t limit = std::min(to - i, kRun);
    const void* cr = std::memchr(text.data() + i, kLineBreakCr, limit);
    const std::size_t end =
        cr ? std::size_t(static_cast<const char*>(cr) - text.data()) : i + limit;
    out += PageConvert(page, text.substr(i, end - i), out);
    i = end;
  }
  return out;
}

}  // namespace

std::string_view TOfferedText::Text() const {
  std::string_view text = *bytes;
  text.remove_prefix(std::min(begin, text.size()));
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

std::size_t Utf8Piece(std::string_view text, std::size_t from, std::size_t to, char* out,
                      const editor::TCodePage& page) {
  return std::size_t(ConvertRange(text, from, to, out, page) - out);
}

TClipboardMimeData::TClipboardMimeData(QString privateMimeType, std::string privateBlock,
                                       const editor::TCodePage& page)
    : privateMimeType_(std::move(privateMimeType)),
      block_(std::make_shared<const std::string>(std::move(privateBlock))),
      page_(page) {}

std::optional<TOfferedText> TClipboardMimeData::OfferedText() const {
  return TOfferedText{block_, 1, &page_};
}

QStringList TClipboardMimeData::formats() const {
  return TextFormats() << privateMimeType_;
}

bool TClipboardMimeData::hasFormat(const QString& mimeType) const {
  return IsText(mimeType) || mimeType == privateMimeType_;
}

std::string_view TClipboardMimeData::Text() const {
  std::string_view text = *block_;
  if (!text.empty()) text.remove_prefix(1);
  return text;
}

QVariant TClipboardMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  // Called from the event loop when another program asks: a conversion without the memory for
  // it leaves that program without text, never the editor without its document.
  try {
    if (mimeType == privateMimeType_) return QByteArray(block_->data(), qsizetype(block_->size()));
    if (mimeType == kLatin1Text) return AsLatin1(ConvertText(Text(), true).toString());
    if (!IsUtf8Text(mimeType)) return {};
    return ConvertText(Text(), type.id() == QMetaType::QString);
  } catch (const std::exception&) {
    return {};
  }
}

QVariant TClipboardMimeData::ConvertText(std::string_view bytes, bool asString) const {
  if (asString) return ToUtf16(bytes, page_);
  return ToUtf8(bytes, page_);
}

QByteArray TClipboardMimeData::ToUtf8(std::string_view bytes, const editor::TCodePage& page) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  // Sized for text that is mostly ASCII, grown (by realloc, which moves no pages for a big
  // block) when a stretch of other bytes might not fit; each piece checks its worst case first.
  constexpr std::size_t kPiece = std::size_t(1) << 16;
  const std::size_t n = bytes.size();
  QByteArray out;
  out.resize(qsizetype(n + n / 8 + 3 * std::min(n, kPiece) + 16));
  std::size_t used = 0;
  for (std::size_t i = 0; i < n; i += kPiece) {
    const std::size_t to = std::min(n, i + kPiece);
    const std::size_t room = 3 * (to - i) + 16;
    const std::size_t size = std::size_t(out.size());
    if (size - used < room) out.resize(qsizetype(std::max(used + room, size + size / 2)));
    used = std::size_t(ConvertRange(bytes, i, to, out.data() + used, page) - out.constData());
  }
  out.resize(qsizetype(used));
  return out;
}

QString TClipboardMimeData::ToUtf16(std::string_view bytes, const editor::TCodePage& page) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  QString out(qsizetype(bytes.size()), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  out.truncate(qsizetype(ConvertRange(bytes, 0, bytes.size(), begin, page) - begin));
  return out;
}

TSelectionMimeData::TSelectionMimeData(const QObject* owner, TSource source,
                                       const editor::TCodePage& page)
    : owner_(owner), source_(std::move(source)), page_(page) {}

std::optional<std::string> TSelectionMimeData::Bytes() const {
  if (!owner_) return std::nullopt;
  return source_();
}

std::optional<TOfferedText> TSelectionMimeData::OfferedText() const {
  std::optional<std::string> bytes = Bytes();
  if (!bytes) return std::nullopt;
  return TOfferedText{std::make_shared<const std::string>(std::move(*bytes)), 0, &page_};
}

QStringList TSelectionMimeData::formats() const {
  return TextFormats();
}

bool TSelectionMimeData::hasFormat(const QString& mimeType) const {
  return IsText(mimeType);
}

QVariant TSelectionMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!IsText(mimeType)) return {};
  // As with the clipboard: a selection too big to convert leaves the asking program without
  // text, and the editor as it was.
  try {
    const std::optional<std::string> bytes = Bytes();
    if (!bytes) return {};
    if (mimeType == kLatin1Text) return AsLatin1(TClipboardMimeData::ToUtf16(*bytes, page_));
    if (type.id() == QMetaType::QString) return TClipboardMimeData::ToUtf16(*bytes, page_);
    return TClipboardMimeData::ToUtf8(*bytes, page_);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace tessary::app
