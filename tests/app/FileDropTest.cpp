// Tests of the file-drop target: drops anywhere on the owner window reach the handler whole and
// in order, while other drags and inactive targets leave the window's widgets to themselves.
#include "app/FileDrop.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tessary::app::TFileDropTarget;

namespace {

const QString kEditorFormat = QStringLiteral("application/x-tessary-editor-block");

// Stands in for the editor: it takes its own drags (a private format) and records every drag
// event that reaches it.
class DropRecorder : public QWidget {
 public:
  // Without accepting drops, Qt would never deliver drag events to this widget, and the tests that
  // expect it to see events would pass for the wrong reason.
  explicit DropRecorder(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
  // Types of every drag event delivered here, in order, including the ones it declined. An empty
  // list is the proof that the target swallowed a file drag lying over the editor.
  std::vector<QEvent::Type> seen;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override { Take(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { Take(e); }
  void dropEvent(QDropEvent* e) override { Take(e); }

 private:
  // Records first, then accepts only the private format. Anything else, such as a web link, is
  // recorded but left unaccepted, so that drag is not dropped.
  void Take(QDropEvent* e) {
    seen.push_back(e->type());
    if (e->mimeData()->hasFormat(kEditorFormat)) e->acceptProposedAction();
  }
};

// Turns each local path into a file URL, keeping order and duplicates. The caller owns the
// returned object; the tests hold it in a unique_ptr and pass the raw pointer to the events.
QMimeData* FileMime(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  mime->setUrls(urls);
  return mime;
}

// What the window reported back after the three events, read straight from the events themselves.
struct DragOutcome {
  bool entered = false;  // the drag enter was accepted
  bool dropped = false;  // the drop was accepted
  Qt::DropAction action = Qt::IgnoreAction;
};

// Drags the data onto the window at pos, moves it a pixel and drops it there, the way the
// window system delivers a drop: Qt finds the widget under the pointer.
DragOutcome DragOnto(QWidget* window, QPoint pos, const QMimeData* mime,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
  // Events go to the top-level QWindow rather than to a widget, so Qt's own dispatch picks the
  // child under the point, as it would for a real drop.
  QWindow* handle = window->windowHandle();
  DragOutcome out;
  QDragEnterEvent enter(pos, offered, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &enter);
  out.entered = enter.isAccepted();
  // The move and the drop share a point one pixel right of the enter, so both land in the same
  // widget the enter found.
  QDragMoveEvent move(pos + QPoint(1, 0), offered, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QDropEvent drop(QPointF(pos + QPoint(1, 0)), offered, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &drop);
  // Acceptance and the chosen action are read after delivery: whichever widget or filter handled
  // the event set them.
  out.dropped = drop.isAccepted();
  out.action = drop.dropAction();
  return out;
}

// A window shaped like the main one: the editor fills the lower part, a plain strip above it.
class FileDropTest : public ::testing::Test {
 protected:
  // The strip covers y 0 to 40 and the editor y 40 to 300. So onStrip (100, 20) hits the plain
  // strip and onEditor (100, 150) hits the editor.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(380, 300);
    strip_ = new QWidget(window_.get());
    strip_->setGeometry(0, 0, 380, 40);
    editor_ = new DropRecorder(window_.get());
    editor_->setGeometry(0, 40, 380, 260);
    // The target is parented to the window, which therefore owns and deletes it; it is made after
    // both children already exist.
    target_ = new TFileDropTarget(window_.get());
    // Each call is copied into calls_. The check compares addresses: the list handed to the
    // handler must be the target's own names() storage, not a temporary.
    target_->onfilesdropped = [this](int numitems, const QStringList& list) {
      calls_.push_back({numitems, list});
      EXPECT_EQ(&list, &target_->names());
    };
    // Showing the window creates its native handle, which DragOnto sends to; the ASSERT stops
    // every test early if there is none.
    window_->show();
    ASSERT_NE(window_->windowHandle(), nullptr);
  }

  struct Call {
    int numitems;
    QStringList list;
  };

  // Points in window coordinates, one inside each child; see the geometry set up above.
  const QPoint onStrip{100, 20};
  const QPoint onEditor{100, 150};
  std::unique_ptr<QWidget> window_;
  QWidget* strip_ = nullptr;
  DropRecorder* editor_ = nullptr;
  TFileDropTarget* target_ = nullptr;
  std::vector<Call> calls_;
};

// Only the single drop made while active reaches the handler, so calls_ ends at one.
TEST_F(FileDropTest, InactiveUntilSwitchedOnAndAfterSwitchedOff) {
  std::unique_ptr<QMimeData> files(FileMime({QStringLiteral("/texts/a.fxt")}));
  EXPECT_FALSE(target_->active());
  EXPECT_FALSE(window_->acceptDrops());
  // Even over the editor nothing is taken: the editor declines files, and the inactive target does
  // not step in.
  EXPECT_FALSE(DragOnto(window_.get(), onStrip, files.get()).dropped);
  EXPECT_FALSE(DragOnto(window_.get(), onEditor, files.get()).dropped);

  target_->setActive(true);
  EXPECT_TRUE(window_->acceptDrops());
  EXPECT_TRUE(DragOnto(window_.get(), onStrip, files.get()).dropped);

  target_->setActive(false);
  EXPECT_FALSE(window_->acceptDrops());
  EXPECT_FALSE(DragOnto(window_.get(), onStrip, files.get()).dropped);
  EXPECT_FALSE(DragOnto(window_.get(), onEditor, files.get()).dropped);
  EXPECT_EQ(calls_.size(), 1u);
}

// The list holds a duplicate and a folder. All four names come back in the order given, once per
// drop, and numitems matches the list's length.
TEST_F(FileDropTest, DropsAnywhereOnTheWindowReportEveryNameInOrder) {
  target_->setActive(true);
  const QStringList names = {QStringLiteral("/texts/b.fxt"), QStringLiteral("/texts/a.fxt"),
                             QStringLiteral("/texts/b.fxt"), QStringLiteral("/texts/folder")};
  std::unique_ptr<QMimeData> files(FileMime(names));
  for (QPoint where : {onStrip, onEditor}) {
    const DragOutcome out = DragOnto(window_.get(), where, files.get());
    EXPECT_TRUE(out.entered);
    EXPECT_TRUE(out.dropped);
  }
  ASSERT_EQ(calls_.size(), 2u);
  for (const Call& call : calls_) {
    EXPECT_EQ(call.numitems, 4);
    EXPECT_EQ(call.list, names);
  }
  EXPECT_EQ(target_->names(), names);
  // The editor never saw the file drag it lies under.
  EXPECT_TRUE(editor_->seen.empty());
}

// The second drop's single name replaces the first drop's three; names() is not appended to.
TEST_F(FileDropTest, EachDropReplacesTheNamesOfTheLast) {
  target_->setActive(true);
  std::unique_ptr<QMimeData> three(FileMime({"/a", "/b", "/c"}));
  std::unique_ptr<QMimeData> one(FileMime({"/d"}));
  DragOnto(window_.get(), onEditor, three.get());
  DragOnto(window_.get(), onEditor, one.get());
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].numitems, 1);
  EXPECT_EQ(target_->names(), QStringList{"/d"});
}

// One name runs past 254 characters, one holds a space, a '#' and a literal "%25", and one is
// outside ASCII. Each must come back exactly as given, with nothing cut or decoded.
TEST_F(FileDropTest, NamesArriveWholeWhateverTheirLengthOrCharacters) {
  target_->setActive(true);
  const QString deep = QStringLiteral("/texts/") + QString(120, QChar(u'd')) + u'/' +
                       QString(150, QChar(u'n')) + QStringLiteral(".fxt");
  ASSERT_GT(deep.size(), 254);
  const QStringList names = {deep, QStringLiteral("/texts/with space#and%25 percent.fxt"),
                             QStringLiteral("/t\u00e9xtes/\u6587\u672c.fxt")};
  std::unique_ptr<QMimeData> files(FileMime(names));
  DragOnto(window_.get(), onStrip, files.get());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].list, names);
}

// The editor's own drag is taken by the editor, which sees all three events. The remote link
// carries a URL but no local file, so the target leaves it alone; the editor sees it and declines
// it, and no names are recorded.
TEST_F(FileDropTest, DragsWithoutLocalFilesPassThroughToTheWidgetBelow) {
  target_->setActive(true);
  // The editor's own drag-and-drop of text, and a link from a web browser.
  auto editorDrag = std::make_unique<QMimeData>();
  editorDrag->setData(kEditorFormat, "moved text");
  editorDrag->setText(QStringLiteral("moved text"));
  auto webLink = std::make_unique<QMimeData>();
  webLink->setUrls({QUrl(QStringLiteral("https://example.org/remote.fxt"))});

  const DragOutcome own = DragOnto(window_.get(), onEditor, editorDrag.get());
  EXPECT_TRUE(own.dropped);
  EXPECT_EQ(editor_->seen,
            (std::vector<QEvent::Type>{QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}));
  editor_->seen.clear();
  const DragOutcome web = DragOnto(window_.get(), onEditor, webLink.get());
  EXPECT_FALSE(web.dropped);
  EXPECT_FALSE(editor_->seen.empty());
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(target_->names().isEmpty());
}

// Of the two URLs, only the local one is named, so numitems is 1, not the URL count.
TEST_F(FileDropTest, OnlyTheLocalFilesOfAMixedDragAreNamed) {
  target_->setActive(true);
  auto mixed = std::make_unique<QMimeData>();
  mixed->setUrls({QUrl(QStringLiteral("https://example.org/x.fxt")),
                  QUrl::fromLocalFile(QStringLiteral("/texts/local.fxt"))});
  DragOnto(window_.get(), onStrip, mixed.get());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].numitems, 1);
  EXPECT_EQ(calls_[0].list, QStringList{"/texts/local.fxt"});
}

// Reading the rows: when copy is offered the drop copies; without copy, link is chosen; with only
// move, the drop is refused. Even a refused file drag never reaches the editor.
TEST_F(FileDropTest, ADroppedFileIsCopiedNeverMovedAway) {
  target_->setActive(true);
  std::unique_ptr<QMimeData> files(FileMime({"/texts/a.fxt"}));
  struct Case {
    Qt::DropActions offered;
    bool taken;
    Qt::DropAction action;
  };
  const Case cases[] = {
      {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, true, Qt::LinkAction},
      {Qt::MoveAction, false, Qt::IgnoreAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.offered));
    // Cleared for each row, so the size check counts only that row's drop.
    calls_.clear();
    const DragOutcome out = DragOnto(window_.get(), onStrip, files.get(), c.offered);
    EXPECT_EQ(out.dropped, c.taken);
    if (c.taken) {
      EXPECT_EQ(out.action, c.action);
    }
    EXPECT_EQ(calls_.size(), c.taken ? 1u : 0u);
    EXPECT_TRUE(editor_->seen.empty());
  }
}

// A new container and editor are made after the target is switched on; a drop over them must still
// go to the target and not to the new editor.
TEST_F(FileDropTest, WidgetsAddedAfterSwitchingOnAreCovered) {
  target_->setActive(true);
  // Deleting the first editor takes it out of the window, so the new one alone covers that area.
  delete editor_;
  auto* area = new QWidget(window_.get());
  area->setGeometry(0, 40, 380, 260);
  editor_ = new DropRecorder(area);
  editor_->setGeometry(0, 0, 380, 260);
  editor_->show();
  area->show();
  std::unique_ptr<QMimeData> files(FileMime({"/late.fxt"}));
  EXPECT_TRUE(DragOnto(window_.get(), onEditor, files.get()).dropped);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(editor_->seen.empty());
}

// The events skip the window's dispatch and go straight to the editor, yet the target must still
// take them and report the name.
TEST_F(FileDropTest, EventsSentStraightToAChildAreCaught) {
  target_->setActive(true);
  std::unique_ptr<QMimeData> files(FileMime({"/direct.fxt"}));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor_, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].list, QStringList{"/direct.fxt"});
}

// The dialog has the window as parent but is a top-level of its own, so a drop on its field is not
// the target's.
TEST_F(FileDropTest, SeparateWindowsTheOwnerParentsKeepTheirOwnDrops) {
  target_->setActive(true);
  QDialog dialog(window_.get());
  auto* field = new QLineEdit(&dialog);
  field->resize(200, 30);
  dialog.resize(220, 40);
  dialog.show();
  std::unique_ptr<QMimeData> files(FileMime({"/texts/a.fxt"}));
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(field, &drop);
  EXPECT_TRUE(calls_.empty());
}

// With no handler set, the drop is still accepted and the names are still stored.
TEST_F(FileDropTest, WithoutAHandlerTheNamesAreStillKept) {
  target_->onfilesdropped = nullptr;
  target_->setActive(true);
  std::unique_ptr<QMimeData> files(FileMime({"/x.fxt", "/y.fxt"}));
  EXPECT_TRUE(DragOnto(window_.get(), onStrip, files.get()).dropped);
  EXPECT_EQ(target_->names(), (QStringList{"/x.fxt", "/y.fxt"}));
}

// Deleting an active target turns acceptDrops back off on the window and stops it from taking
// drops.
TEST_F(FileDropTest, DestroyingTheTargetStopsTheWindowTakingDrops) {
  target_->setActive(true);
  delete target_;
  target_ = nullptr;
  EXPECT_FALSE(window_->acceptDrops());
  std::unique_ptr<QMimeData> files(FileMime({"/texts/a.fxt"}));
  EXPECT_FALSE(DragOnto(window_.get(), onStrip, files.get()).dropped);
  EXPECT_TRUE(calls_.empty());
}

// The window takes the child, the target and the grandchild down with it while the target is still
// active.
TEST(FileDropTarget, DiesCleanlyWithItsActiveOwner) {
  auto window = std::make_unique<QWidget>();
  auto* child = new QWidget(window.get());
  auto* target = new TFileDropTarget(window.get());
  new QWidget(child);  // a grandchild made after the target, and deleted after it
  target->setActive(true);
  window->show();
  window.reset();  // must neither crash nor touch freed memory
  SUCCEED();
}

}  // namespace
