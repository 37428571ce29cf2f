// Text selections on X11 read and served in pieces, beside Qt's clipboard.
#include "app/X11Selections.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimerEvent>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "app/ClipboardMimeData.h"
#include "app/IncomingText.h"
#include "fxt/io/Streams.h"

namespace tessary::app::x11 {

namespace {

// How long the other side of a transfer may keep it waiting before it is given up, as Qt does.
constexpr int kPatienceMs = 5000;
// The bytes of text that go into one piece of a transfer: small enough that the copies the
// server and the reader make of it stay in the processor's cache, large enough that the round
// trip a piece costs does not count. Another program read 100 MB in 0.72 s with pieces of
// 64 KiB, 0.43 s with 256 KiB, 0.35 s with 1 MiB and 0.47 s with 4 MiB here (medians of three;
// Qt's 16 MB pieces, after converting all of it first: 0.6 s).
constexpr std::size_t kPiece = std::size_t(1) << 20;

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TOwned = std::unique_ptr<T, TFree>;

xcb_connection_t* QtConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The atoms of names, all asked for before the first answer is awaited.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* c,
                                      const std::array<const char*, N>& names) {
  std::array<xcb_intern_atom_cookie_t, N> cookies;
  for (std::size_t i = 0; i < N; ++i)
    cookies[i] = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(names[i])), names[i]);
  std::array<xcb_atom_t, N> atoms{};
  for (std::size_t i = 0; i < N; ++i) {
    TOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_NONE);
  }
  return atoms;
}

xcb_window_t SelectionOwner(xcb_connection_t* c, xcb_atom_t selection) {
  TOwned<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

const char* SelectionName(QClipboard::Mode mode) {
  return mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
}

// ---- Reading another program's text ---------------------------------------------------------

[[noreturn]] void PasteFailed() {
  throw Exception("Clipboard paste operation failed.");
}

// A connection of the reader's own: Qt's delivers its events to Qt's queue, and a read that
// waits for them there would have to run Qt's event loop in the middle of a paste.
class TReadConnection {
 public:
  TReadConnection() : c_(xcb_connect(nullptr, &screen_)) {}
  ~TReadConnection() { xcb_disconnect(c_); }
  TReadConnection(const TReadConnection&) = delete;
  TReadConnection& operator=(const TReadConnection&) = delete;

  xcb_connection_t* Get() const { return c_; }
  bool Usable() const { return xcb_connection_has_error(c_) == 0; }

  xcb_window_t Root() const {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen_ && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t(XCB_NONE);
  }

  // The next event that matches, or nullptr when none came within the patience.
  template <typename Match>
  TOwned<xcb_generic_event_t> Wait(const Match& match) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        TOwned<xcb_generic_event_t> owned(event);
        if (match(*event)) return owned;
      }
      const qint64 left = kPatienceMs - waited.elapsed();
      if (!Usable() || left <= 0) return nullptr;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, int(left));
    }
  }

  // The property's whole value, deleted from the window once it is read.
  TOwned<xcb_get_property_reply_t> Take(xcb_window_t window, xcb_atom_t property) {
    return TOwned<xcb_get_property_reply_t>(
        xcb_get_property_reply(c_,
                               xcb_get_property(c_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY,
                                                0, std::numeric_limits<std::uint32_t>::max() / 4),
                               nullptr));
  }

 private:
  int screen_ = 0;
  xcb_connection_t* c_;
};

std::string_view Value(const xcb_get_property_reply_t& reply) {
  return std::string_view(static_cast<const char*>(xcb_get_property_value(&reply)),
                          std::size_t(xcb_get_property_value_length(&reply)));
}

}  // namespace

std::optional<std::string> ReadText(QClipboard::Mode mode, const editor::TCodePage& page,
                                    const char* refusal) {
  xcb_connection_t* qt = QtConnection();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (!qt || !clipboard || mode > QClipboard::Selection) return std::nullopt;
  // This program's own offer is Qt's to give back.
  if (mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection())
    return std::nullopt;

  TReadConnection own;
  if (!own.Usable()) return std::nullopt;
  enum { kSelection, kUtf8, kIncr, kProperty };
  const auto atoms =
      InternAtoms<4>(own.Get(), {SelectionName(mode), "UTF8_STRING", "INCR", "_TESSARY_SELECTION"});
  // The display Qt was started on may not be the one DISPLAY names; the same owner on both
  // connections says they reach the same server.
  const xcb_window_t owner = SelectionOwner(own.Get(), atoms[kSelection]);
  const auto qtSelection = InternAtoms<1>(qt, {SelectionName(mode)});
  if (owner == XCB_NONE || owner != SelectionOwner(qt, qtSelection[0])) return std::nullopt;

  const xcb_window_t window = xcb_generate_id(own.Get());
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(own.Get(), XCB_COPY_FROM_PARENT, window, own.Root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  xcb_convert_selection(own.Get(), window, atoms[kSelection], atoms[kUtf8], atoms[kProperty],
                        XCB_CURRENT_TIME);
  xcb_flush(own.Get());

  const auto notify = own.Wait([&](const xcb_generic_event_t& e) {
    return (e.response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == window;
  });
  if (!notify) PasteFailed();
  // No UTF-8 to be had: Qt looks through what the owner does offer.
  if (reinterpret_cast<const xcb_selection_notify_event_t&>(*notify).property == XCB_NONE)
    return std::nullopt;

  TOwned<xcb_get_property_reply_t> reply = own.Take(window, atoms[kProperty]);
  if (!reply) PasteFailed();
  std::vector<TOwned<xcb_get_property_reply_t>> pieces;
  if (reply->type != atoms[kIncr]) {
    pieces.push_back(std::move(reply));
  } else {
    // Taking the INCR property deleted it, which tells the owner to begin; each piece is
    // deleted by the request that reads it, so the owner prepares the next one at once.
    for (;;) {
      const auto notice = own.Wait([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == window && p.atom == atoms[kProperty] &&
               p.state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!notice) PasteFailed();
      reply = own.Take(window, atoms[kProperty]);
      if (!reply) PasteFailed();
      if (Value(*reply).empty()) break;
      pieces.push_back(std::move(reply));
    }
  }
  // Some owners answer with what they hold whatever was asked: xclip holding STRING gives
  // Latin-1. Anything else is left to Qt, which asks by what the owner offers.
  const xcb_atom_t type = pieces.empty() ? atoms[kUtf8] : pieces.front()->type;
  for (const auto& piece : pieces) {
    if (piece->type != type || piece->format != 8) return std::nullopt;
  }
  if (type != atoms[kUtf8] && type != XCB_ATOM_STRING) return std::nullopt;

  // The pieces are kept as they came and converted once they are all there: xclip names no
  // size, and a text grown as they arrive would be copied over and over. A code page needs no
  // more bytes than UTF-8, so their sum is room for all of it; each piece goes once it is
  // converted, and the two together never hold more than the text once.
  std::size_t size = 0;
  for (const auto& piece : pieces) size += Value(*piece).size();
  std::string text;
  text.reserve(size + TIncomingUtf8::kSlack);
  TIncomingUtf8 incoming(page, refusal);
  std::string utf8;
  for (auto& piece : pieces) {
    if (type == XCB_ATOM_STRING) {
      // Each byte is the character of that number.
      utf8.clear();
      for (const char c : Value(*piece)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          utf8 += c;
        } else {
          utf8 += static_cast<char>(0xC0 | (b >> 6));
          utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      incoming.Add(utf8, text);
    } else {
      incoming.Add(Value(*piece), text);
    }
    piece.reset();
  }
  incoming.End();
  return text;
}

// ---- Serving this program's text ------------------------------------------------------------

namespace {

class TServer final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit TServer(xcb_connection_t* c) : c_(c) {
    const auto atoms = InternAtoms<5>(
        c, {"CLIPBOARD", "INCR", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain"});
    clipboard_ = atoms[0];
    incr_ = atoms[1];
    targets_ = {atoms[2], atoms[3], atoms[4]};
    // A piece's UTF-8 (three bytes a byte at most) must fit in one request.
    const std::size_t request = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    piece_ = std::clamp<std::size_t>((request - 64) / 3 - 16, 1024, kPiece);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_SELECTION_REQUEST:
        return Request(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
      case XCB_PROPERTY_NOTIFY:
        return PropertyChanged(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
      default:
        return false;
    }
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
    // A reader that went away leaves its transfer waiting for ever.
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      it = it->idle.hasExpired(kPatienceMs) ? End(it) : std::next(it);
    }
    xcb_flush(c_);
  }

 private:
  struct TTransfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    // Holds the bytes for as long as the transfer lasts, whatever becomes of the offer.
    TOfferedText offer;
    std::string_view text;
    std::size_t next = 0;
    // The piece to send when the reader has taken the last one, converted while it did.
    std::string piece;
    QElapsedTimer idle;
  };

  bool Request(const xcb_selection_request_event_t& request) {
    QClipboard::Mode mode;
    if (request.selection == XCB_ATOM_PRIMARY) {
      mode = QClipboard::Selection;
    } else if (request.selection == clipboard_) {
      mode = QClipboard::Clipboard;
    } else {
      return false;
    }
    if (std::find(targets_.begin(), targets_.end(), request.target) == targets_.end()) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard ||
        !(mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection()))
      return false;
    const auto* offer = dynamic_cast<const TTextOffer*>(clipboard->mimeData(mode));
    if (!offer) return false;
    // An obsolete client names no property; the target is used for it.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    // Out of memory, the asking program goes without the text and this one goes on as it was.
    try {
      std::optional<TOfferedText> offered = offer->OfferedText();
      if (!offered) {
        Notify(request, XCB_NONE);
        return true;
      }
      const std::string_view text = offered->Text();
      if (text.size() <= piece_) {
        std::string utf8(3 * text.size() + 16, '\0');
        utf8.resize(Utf8Piece(text, 0, text.size(), utf8.data(), *offered->page));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                            8, std::uint32_t(utf8.size()), utf8.data());
        Notify(request, property);
        return true;
      }
      Start(request, property, std::move(*offered), text);
    } catch (const std::exception&) {
      Notify(request, XCB_NONE);
    }
    return true;
  }

  void Start(const xcb_selection_request_event_t& request, xcb_atom_t property,
             TOfferedText offered, std::string_view text) {
    // A reader that asks again on the same property has given up the transfer before.
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->requestor == request.requestor && it->property == property) {
        transfers_.erase(it);
        break;
      }
    }
    TTransfer started;
    started.requestor = request.requestor;
    started.property = property;
    started.type = request.target;
    started.offer = std::move(offered);
    started.text = text;
    started.piece.reserve(3 * piece_ + 16);
    transfers_.push_back(std::move(started));
    TTransfer& t = transfers_.back();
    t.idle.start();
    // Every CR LF pair becomes one byte and every other byte at least one: half the bytes is a
    // size the UTF-8 cannot fall below.
    const std::uint32_t bound = std::uint32_t(std::min<std::size_t>(text.size() / 2, 0x7FFFFFFF));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, incr_, 32, 1, &bound);
    // Before the notice: the reader's first deletion must not come unseen.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, t.requestor, XCB_CW_EVENT_MASK, &events);
    Notify(request, property);
    xcb_flush(c_);
    Convert(t);
    if (!timer_.isActive()) timer_.start(1000, this);
  }

  // The next piece of t's text into t.piece; empty once all of it went out.
  void Convert(TTransfer& t) {
    const std::size_t to = std::min(t.text.size(), t.next + piece_);
    t.piece.resize(3 * (to - t.next) + 16);
    t.piece.resize(Utf8Piece(t.text, t.next, to, t.piece.data(), *t.offer.page));
    t.next = to;
  }

  bool PropertyChanged(const xcb_property_notify_event_t& event) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const TTransfer& t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers_.end()) return false;
    // The reader deleting the property asks for the next piece; the new values are this
    // program's own.
    if (event.state != XCB_PROPERTY_DELETE) return true;
    TTransfer& t = *it;
    t.idle.start();
    // An empty piece after the last one ends the transfer.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                        std::uint32_t(t.piece.size()), t.piece.data());
    if (t.piece.empty()) {
      End(it);
    } else {
      xcb_flush(c_);
      Convert(t);
    }
    xcb_flush(c_);
    return true;
  }

  std::list<TTransfer>::iterator End(std::list<TTransfer>::iterator it) {
    const xcb_window_t requestor = it->requestor;
    it = transfers_.erase(it);
    const bool watched = std::any_of(transfers_.begin(), transfers_.end(),
                                     [&](const TTransfer& t) { return t.requestor == requestor; });
    if (!watched) {
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &none);
    }
    if (transfers_.empty()) timer_.stop();
    return it;
  }

  void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    // Events go out as 32 bytes whatever their type.
    union {
      xcb_selection_notify_event_t event;
      char bytes[32];
    } notify;
    std::memset(&notify, 0, sizeof notify);
    notify.event.response_type = XCB_SELECTION_NOTIFY;
    notify.event.time = request.time;
    notify.event.requestor = request.requestor;
    notify.event.selection = request.selection;
    notify.event.target = request.target;
    notify.event.property = property;
    xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, notify.bytes);
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
  xcb_atom_t clipboard_ = XCB_NONE;
  xcb_atom_t incr_ = XCB_NONE;
  std::array<xcb_atom_t, 3> targets_{};
  std::size_t piece_ = kPiece;
  std::list<TTransfer> transfers_;
  QBasicTimer timer_;
};

TServer* server = nullptr;

void StopServing() {
  delete server;
  server = nullptr;
}

}  // namespace

void ServeTextSelections() {
  if (server) return;
  xcb_connection_t* c = QtConnection();
  if (!c) return;
  server = new TServer(c);
  QCoreApplication::instance()->installNativeEventFilter(server);
  // Before the application's event dispatcher goes, which the filter leaves on its way out.
  qAddPostRoutine(StopServing);
}

}  // namespace tessary::app::x11
