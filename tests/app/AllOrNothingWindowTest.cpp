// The window's Replace All when memory runs out half way: the error is reported and the
// document is left exactly as it was, undo and redo included.
#include <QLineEdit>
#include <QPushButton>

#include "WindowFixture.h"
#include "app/FindDialogs.h"
#include "editor/Allocation.h"

namespace tessary::app::testing {
namespace {

// Lets blocksLeft more of the line store's blocks through and refuses every one after them, as
// an address-space limit does once it is reached.
int blocksLeft = -1;
bool BlockFails() {
  if (blocksLeft < 0) return false;
  if (blocksLeft == 0) return true;
  --blocksLeft;
  return false;
}

class AllOrNothingWindowTest : public WindowTest {
 protected:
  void TearDown() override {
    editor::gAllocationFails = nullptr;
    blocksLeft = -1;
    WindowTest::TearDown();
  }
};

TEST_F(AllOrNothingWindowTest, ReplaceAllThatRunsOutOfMemoryChangesNothing) {
  // Enough text for the replaced lines to fill the line store's first block and ask for more.
  std::string text;
  for (int i = 0; i < 3000; ++i)
    text += "the quick brown fox jumps over the lazy dog " + std::to_string(i) + "\r\n";
  TForm1& window = ShowWindow();
  Model().SetText(text);
  Model().SetCaretXY({5, 2});
  Model().ExecuteCommand(editor::ecChar, 'x');  // a step to undo
  Model().SetCaretXY({1, 1});
  Model().SetModified(false);
  const std::string before = Model().Document().Text();

  window.replacebuttonClick(nullptr);
  TReplaceDialog* dialog = window.ReplaceDialog1;
  dialog->FindTextEdit()->setText(QStringLiteral("quick"));
  dialog->ReplaceTextEdit()->setText(QStringLiteral("QUICKER"));

  // The first block is taken, the second is refused: well into the text.
  editor::gAllocationFails = &BlockFails;
  blocksLeft = 1;
  QTest::mouseClick(dialog->ReplaceAllButton(), Qt::LeftButton);
  editor::gAllocationFails = nullptr;

  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QStringLiteral("Out of memory."));
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Model().Document().Text(), before) << "no line replaced";
  EXPECT_EQ(Model().CaretXY(), (editor::TBufferCoord{1, 1}));
  EXPECT_FALSE(Model().SelAvail());
  EXPECT_FALSE(Model().Document().Modified());
  EXPECT_FALSE(Model().Document().CanRedo());
  Model().Undo();
  EXPECT_EQ(Model().Document().Line(1).substr(0, 10), "the quick ")
      << "the typing is still the step to undo";
  EXPECT_FALSE(Model().Document().CanUndo());
  Model().Redo();
  EXPECT_EQ(Model().Document().Text(), before);

  // With memory enough the same press replaces every occurrence.
  Model().SetCaretXY({1, 1});
  QTest::mouseClick(dialog->ReplaceAllButton(), Qt::LeftButton);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Lines().substr(0, 44), "the QUICKER brown fox jumps over the lazy do");
  EXPECT_EQ(Model().Document().Line(2999).substr(0, 11), "the QUICKER");
}

}  // namespace
}  // namespace tessary::app::testing
