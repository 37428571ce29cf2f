// Catches files dropped anywhere on a window, the editor area included, and reports their names.
#include "app/FileDrop.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/FileNames.h"

namespace tessary::app {

namespace {

bool CarriesLocalFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

// Opening a dropped file must never let the source move it away: take the drop as a copy,
// or as a link when the source offers nothing else that leaves the file in place.
bool ChooseAction(QDropEvent* event) {
  const Qt::DropActions offered = event->possibleActions();
  if (offered & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (offered & Qt::LinkAction) {
    event->setDropAction(Qt::LinkAction);
  } else {
    event->ignore();
    return false;
  }
  event->accept();
  return true;
}

// The dropped file's name as the bytes the URL carries: a name that is not valid UTF-8 comes
// percent-encoded byte for byte, which toLocalFile() would turn into U+FFFD for good.
QString LocalFileName(const QUrl& url) {
#ifdef Q_OS_WIN
  return url.toLocalFile();
#else
  if (!url.host().isEmpty()) return url.toLocalFile();
  return FileNameFromBytes(
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
}

}  // namespace

TFileDropTarget::TFileDropTarget(QWidget* owner) : QObject(owner), owner_(owner) {
  setActive(false);
}

TFileDropTarget::~TFileDropTarget() {
  // When the owner is being destroyed it has already let go of its children (our slot in its
  // list is empty), and there is no window left to stop taking drops. Our event filters need
  // no removal either way: Qt drops a filter when the filtering object dies.
  if (active_ && owner_ && owner_->children().contains(this)) owner_->setAcceptDrops(false);
}

void TFileDropTarget::setActive(bool active) {
  active_ = active;
  if (!owner_) return;
  owner_->setAcceptDrops(active);
  if (active) {
    Watch(owner_);
  } else {
    Unwatch(owner_);
  }
}

void TFileDropTarget::Watch(QObject* widget) {
  widget->installEventFilter(this);
  for (QObject* child : widget->children()) {
    if (child && child->isWidgetType()) Watch(child);
  }
}

void TFileDropTarget::Unwatch(QObject* widget) {
  widget->removeEventFilter(this);
  for (QObject* child : widget->children()) {
    if (child && child->isWidgetType()) Unwatch(child);
  }
}

bool TFileDropTarget::Takes(QObject* watched, const QDropEvent* event) const {
  if (!owner_ || !CarriesLocalFile(event->mimeData())) return false;
  return static_cast<QWidget*>(watched)->window() == owner_->window();
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      // A widget moved elsewhere keeps its filter; it does no harm, as only drags over the
      // owner's window are taken. Removal is not tracked since a child being deleted is
      // already half gone when its parent hears of it.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) Watch(child);
      return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!Takes(watched, drag)) return false;
      ChooseAction(drag);
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!Takes(watched, drop)) return false;
      if (ChooseAction(drop)) Drop(drop);
      return true;
    }
    default:
      return false;
  }
}

void TFileDropTarget::Drop(QDropEvent* event) {
  names_.clear();
  // Only files can be opened; anything else dragged along with them is left out.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) names_.append(LocalFileName(url));
  }
  if (!names_.isEmpty() && onfilesdropped) onfilesdropped(static_cast<int>(names_.size()), names_);
}

}  // namespace tessary::app
