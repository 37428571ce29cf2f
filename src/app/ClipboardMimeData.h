// What the editor puts on the system clipboard: its own bytes, turned into text only when asked.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/CodePage.h"

namespace tessary::app {

// The text this program offers as a selection, as the bytes of its code page (CR LF between
// lines, as the editor copies), shared: a transfer still under way when the selection changes
// goes on with what it started with, and the bytes go once the last holder lets them go.
struct TOfferedText {
  std::shared_ptr<const std::string> bytes;
  // Where the text starts in bytes (after the private block's mode byte).
  std::size_t begin = 0;
  const editor::TCodePage* page = nullptr;

  // The text, less the NULs at its end.
  std::string_view Text() const;
};

// What each of the editor's offers gives a transfer that converts the text itself, a piece at a
// time (on X11; see X11Selections.h).
class TTextOffer {
 public:
  // Nothing when there is no text to offer.
  virtual std::optional<TOfferedText> OfferedText() const = 0;

 protected:
  ~TTextOffer() = default;
};

// The UTF-8 of text[from, to) (from and to as the caller cuts the text into pieces), in the
// convention of ToUtf8 below: a CR before an LF is dropped, also when the LF is the first byte of
// the next piece. out has room for 3 * (to - from) + 16 bytes; returns the count written.
std::size_t Utf8Piece(std::string_view text, std::size_t from, std::size_t to, char* out,
                      const editor::TCodePage& page);

// A copy of a whole document is a hundred megabytes; turning it into UTF-16 at once costs the
// user a pause and three times the memory, for a paste that may never come. So this holds the
// private block alone (mode byte, text, NUL), which is both the private format and, less its
// first byte and final NULs, the plain text; the plain text is made each time a program asks
// for it, as UTF-8 bytes for those that take bytes (X11) and as UTF-16 for those that take a
// string. Nothing here refers to the document, so later edits leave the clipboard as copied.
class TClipboardMimeData : public QMimeData, public TTextOffer {
 public:
  // page is one of the code pages that live as long as the program.
  TClipboardMimeData(QString privateMimeType, std::string privateBlock,
                     const editor::TCodePage& page);

  // The private block as copied, for this program's own paste (other programs get a copy of it
  // as the private format).
  const std::string& PrivateBlock() const { return *block_; }

  std::optional<TOfferedText> OfferedText() const override;

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

  // The plain text in the platform's convention: no NUL at the end, each CR LF cut to LF (Qt
  // puts CR back where the platform wants it), every byte as the code page's character.
  static QByteArray ToUtf8(std::string_view bytes, const editor::TCodePage& page);
  static QString ToUtf16(std::string_view bytes, const editor::TCodePage& page);

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  // Where the plain text is converted; a test puts a failing one here.
  virtual QVariant ConvertText(std::string_view bytes, bool asString) const;

 private:
  std::string_view Text() const;

  QString privateMimeType_;
  std::shared_ptr<const std::string> block_;
  const editor::TCodePage& page_;
};

// What the editor offers as the X11 PRIMARY selection: plain text only, read from the editor's
// selection when a program asks for it. Selecting all of a big document, or stretching a
// selection key by key, then costs nothing until a paste comes; the text is the selection as it
// is at that moment, which is what the selection means to X11 programs.
class TSelectionMimeData : public QMimeData, public TTextOffer {
 public:
  // The selected bytes with CR LF between lines (what Copy gives as plain text), or nothing
  // when the editor holds no selection.
  using TSource = std::function<std::optional<std::string>()>;

  // source is asked only while owner lives; page is one of the code pages that live as long as
  // the program.
  TSelectionMimeData(const QObject* owner, TSource source, const editor::TCodePage& page);

  // The editor this offer comes from, or nullptr once it is gone.
  const QObject* Owner() const { return owner_.data(); }
  // The selected bytes as they are now, for this program's own paste.
  std::optional<std::string> Bytes() const;

  std::optional<TOfferedText> OfferedText() const override;

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QPointer<const QObject> owner_;
  TSource source_;
  const editor::TCodePage& page_;
};

}  // namespace tessary::app
