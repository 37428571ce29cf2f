// Catches files dropped anywhere on a window, the editor area included, and reports their names.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDropEvent;

namespace tessary::app {

// Told of every drop that brought at least one file: how many names, and the names in drop
// order. The list belongs to the drop target and is refilled by the next drop.
using tfilesdropped = std::function<void(int numitems, const QStringList& list)>;

// Makes its owner window take files dragged onto it from the desktop or a file manager.
// Drags that carry no local file, such as text the editor moves by drag and drop, pass on
// untouched to whichever widget is under them.
class TFileDropTarget : public QObject {
  Q_OBJECT

 public:
  // The owner is the window whose drops are caught; it also owns the target.
  explicit TFileDropTarget(QWidget* owner);
  ~TFileDropTarget() override;

  // While false (the start) the window takes no dropped files.
  bool active() const { return active_; }
  void setActive(bool active);

  // The names of the last drop that brought files, whole and in drop order, duplicates kept.
  const QStringList& names() const { return names_; }

  tfilesdropped onfilesdropped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Children come and go (the editor, toolbars); every widget of the owner's window is watched.
  void Watch(QObject* widget);
  void Unwatch(QObject* widget);
  // Whether the drag over this widget is for us: it carries files and is over the owner's
  // own window rather than a separate window the owner parents, such as the find dialog.
  bool Takes(QObject* watched, const QDropEvent* event) const;
  void Drop(QDropEvent* event);

  QPointer<QWidget> owner_;
  bool active_ = false;
  QStringList names_;
};

}  // namespace tessary::app
