// The window under a Polish and a Russian locale: the code page the program takes from the
// environment decides what typing, an input method, find and replace, the clipboard and the
// accessibility text make of bytes 0x80-0xFF, and saving writes those bytes.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdlib>
#include <map>
#include <optional>

#include "WindowFixture.h"
#include "app/SystemCodePage.h"
#include "fxt/charset/CodePageChoice.h"
#include "fxt/file/FxtFile.h"

namespace tessary::app::testing {
namespace {

class CodePageTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value);
    WindowTest::TearDown();
  }

  // The window as the program starts it in a session whose only locale setting is LANG.
  TForm1& StartUnder(const char* lang) {
    for (const char* name : kVariables) Set(name, std::nullopt);
    Set("LANG", std::string(lang));
    TForm1& window = ShowWindow();
    UseSystemCodePage(*window.text_);
    return window;
  }

  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

  // Types into the editor as a keyboard with the characters' layout would.
  void TypeText(const QString& text) {
    for (QChar ch : text) {
      QTest::sendKeyEvent(QTest::Click, window_->text_, Qt::Key_unknown, QString(ch),
                          Qt::NoModifier);
    }
  }

  // Composes text through an input method.
  void Compose(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(window_->text_, &event);
  }

  // Runs the find dialog's search for text, in any case, whole words or not.
  void Find(const QString& text, bool wholeWord) {
    TFindDialog* dialog = window_->FindDialog1;
    window_->Find1->trigger();
    dialog->FindTextEdit()->setText(text);
    if (dialog->MatchCaseBox()->isChecked()) dialog->MatchCaseBox()->click();
    if (dialog->WholeWordBox()->isChecked() != wholeWord) dialog->WholeWordBox()->click();
    QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
  }

  std::string Selected() { return Model().SelText(); }

  // What a reader of the saved file gets back, entries separated by LF.
  std::string SaveAndRead() {
    const QString name = dir_.filePath("saved.fxt");
    window_->SaveFxtFile(name);
    EXPECT_TRUE(boxes_.empty());
    TFileStream file(QFile::encodeName(name).toStdString(), TFileStream::Mode::fmOpenRead);
    std::unique_ptr<TMemoryStream> text = ConvertFromFxt(file);
    return std::string(text->Memory(), std::size_t(text->Size()));
  }

  QString AccessibleText() {
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(window_->text_);
    if (!editor || !editor->textInterface()) return QStringLiteral("<none>");
    return editor->textInterface()->text(0, editor->textInterface()->characterCount());
  }

  static constexpr const char* kVariables[] = {"TESSARY_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"};
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(CodePageTest, PolishIsTypedFoundAndSavedInWindows1250) {
  TForm1& window = StartUnder("pl_PL.UTF-8");
  EXPECT_EQ(Model().CodePage().Number(), 1250);
  TypeText(QString::fromUtf8("[1]Zażółć gęślą "));
  Compose(QString::fromUtf8("jaźń"));
  // A Cyrillic letter has no byte here and types nothing.
  TypeText(QString::fromUtf8("Ж."));
  EXPECT_EQ(Lines(), "[1]Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1.");
  EXPECT_EQ(AccessibleText(), QString::fromUtf8("[1]Zażółć gęślą jaźń."));

  // Match case off: capitals of the code page find their small letters.
  Model().SetCaretXY({1, 1});
  Find(QString::fromUtf8("ŻÓŁĆ"), false);
  EXPECT_EQ(Selected(), "\xBF\xF3\xB3\xE6");
  // Whole word: the accented letters belong to the word, so part of it is no match...
  Model().SetCaretXY({1, 1});
  Find(QString::fromUtf8("GĘŚ"), true);
  EXPECT_FALSE(Model().SelAvail());
  // ...and the word as a whole is.
  Find(QString::fromUtf8("GĘŚLĄ"), true);
  EXPECT_EQ(Selected(), "g\xEA\x9C\x6C\xB9");

  // The clipboard carries the characters, and pasting them gives the bytes back.
  window.EditCopyItem->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("gęślą"));
  QApplication::clipboard()->setText(QString::fromUtf8("Źdźbło"));
  Model().SetCaretXY({int(Model().Document().Line(0).size()) + 1, 1});
  Model().ExecuteCommand(editor::ecLineBreak);
  window.EditPasteItem->trigger();
  EXPECT_EQ(Lines(), "[1]Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1.|\x8F\x64\x9F\x62\xB3o");

  EXPECT_EQ(SaveAndRead(),
            "[1]Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1.\n\x8F\x64\x9F\x62\xB3o\n");
}

TEST_F(CodePageTest, RussianIsTypedFoundAndReplacedInWindows1251) {
  TForm1& window = StartUnder("ru_RU.UTF-8");
  EXPECT_EQ(Model().CodePage().Number(), 1251);
  TypeText(QString::fromUtf8("[1]Съешь ещё этих булок"));
  // A Polish letter has no byte here: the composition is refused whole.
  Compose(QString::fromUtf8("ł!"));
  Compose(QString::fromUtf8("!"));
  EXPECT_EQ(Lines(), "[1]\xD1\xFA\xE5\xF8\xFC \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xE1\xF3\xEB\xEE\xEA!");
  EXPECT_EQ(AccessibleText(), QString::fromUtf8("[1]Съешь ещё этих булок!"));

  Model().SetCaretXY({1, 1});
  Find(QString::fromUtf8("ЕЩЁ"), true);
  EXPECT_EQ(Selected(), "\xE5\xF9\xB8");
  // A find text with a character the code page lacks finds nothing.
  Model().SetCaretXY({1, 1});
  Find(QString::fromUtf8("ещё ł"), false);
  EXPECT_FALSE(Model().SelAvail());

  // Replace All, any case: the capitals and the small letters are one word.
  TReplaceDialog* replace = window.ReplaceDialog1;
  QTest::mouseClick(window.replacebutton, Qt::LeftButton);
  replace->FindTextEdit()->setText(QString::fromUtf8("БУЛОК"));
  replace->ReplaceTextEdit()->setText(QString::fromUtf8("Пирогов"));
  if (replace->MatchCaseBox()->isChecked()) replace->MatchCaseBox()->click();
  QTest::mouseClick(replace->ReplaceAllButton(), Qt::LeftButton);
  EXPECT_EQ(
      SaveAndRead(),
      "[1]\xD1\xFA\xE5\xF8\xFC \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xCF\xE8\xF0\xEE\xE3\xEE\xE2!\n");
}

TEST_F(CodePageTest, TheSameBytesReadAsEachLocaleWritesThem) {
  // A file made under one locale opened under another shows other letters, byte for byte.
  const std::string line = "[1]\xA3\xF3\x64\x9F";
  for (const auto& [lang, shown] :
       {std::pair{"pl_PL.UTF-8", "[1]Łódź"}, std::pair{"ru_RU.UTF-8", "[1]Јуdџ"},
        std::pair{"en_US.UTF-8", "[1]£ódŸ"}}) {
    SCOPED_TRACE(lang);
    StartUnder(lang);
    Model().SetText(line + "\r\n");
    EXPECT_EQ(AccessibleText(), QString::fromUtf8(shown));
    EXPECT_EQ(SaveAndRead(), line + "\n");
  }
}

TEST_F(CodePageTest, VietnameseLettersGoInAsTheirBaseLetterAndToneMark) {
  // An input method and a keyboard give the precomposed letters (NFC); code page 1258 holds the
  // vowels and writes the tone marks as combining characters after them.
  TForm1& window = StartUnder("vi_VN.UTF-8");
  EXPECT_EQ(Model().CodePage().Number(), 1258);
  TypeText(QString::fromUtf8("[1]Vi\u1EC7t "));
  Compose(QString::fromUtf8("ch\u1EEF"));
  EXPECT_EQ(Lines(), "[1]Vi\xEA\xF2t ch\xFD\xDE");
  EXPECT_EQ(AccessibleText(), QString::fromUtf8("[1]Vi\u00EA\u0323t ch\u01B0\u0303"));

  // In overwrite mode the letter and its mark take the place of one character, and one undo
  // takes them back.
  Model().SetText(std::string(Model().Document().Line(0)) + "\r\n");
  Model().SetCaretXY({4, 1});
  Key(Qt::Key_Insert);
  TypeText(QString::fromUtf8("\u1EDB"));  // ớ: ơ + acute
  Key(Qt::Key_Insert);
  EXPECT_EQ(Lines(), "[1]\xF5\xECi\xEA\xF2t ch\xFD\xDE");
  window.EditUndoItem->trigger();
  EXPECT_EQ(Lines(), "[1]Vi\xEA\xF2t ch\xFD\xDE");

  // Pasted text goes in the same way, and so does a replacement.
  QApplication::clipboard()->setText(QString::fromUtf8(" Ng\u01B0\u1EDDi"));
  Model().SetCaretXY({int(Model().Document().Line(0).size()) + 1, 1});
  window.EditPasteItem->trigger();
  EXPECT_EQ(Lines(), "[1]Vi\xEA\xF2t ch\xFD\xDE Ng\xFD\xF5\xCCi");
  Model().SetCaretXY({1, 1});
  TReplaceDialog* replace = window.ReplaceDialog1;
  QTest::mouseClick(window.replacebutton, Qt::LeftButton);
  replace->FindTextEdit()->setText("Ng");
  replace->ReplaceTextEdit()->setText(QString::fromUtf8("\u1EE8"));  // Ứ: Ư + acute
  QTest::mouseClick(replace->ReplaceAllButton(), Qt::LeftButton);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(SaveAndRead(), "[1]Vi\xEA\xF2t ch\xFD\xDE \xDD\xEC\xFD\xF5\xCCi\n");
}

TEST_F(CodePageTest, TextTheCodePageCannotHoldIsRefusedWholeAndNamed) {
  TForm1& window = StartUnder("en_US.UTF-8");
  Model().SetText("[1]abc\r\n");
  Model().SetCaretXY({4, 1});
  // Typed, it is ignored with the system's beep; the keys around it still type.
  TypeText(QString::fromUtf8("x\u0141y"));
  Compose(QString::fromUtf8("\u00E9\u0141"));
  EXPECT_EQ(Lines(), "[1]xyabc");
  EXPECT_TRUE(boxes_.empty());

  // Pasted: nothing goes in, and the report names the character and the code page.
  QApplication::clipboard()->setText(QString::fromUtf8("\u00C5ngstr\u00F6m \u0141\u00F3d\u017A"));
  window.EditPasteItem->trigger();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            QString::fromUtf8(
                "Cannot paste the text: U+0141 \"\u0141\" cannot be written in code page 1252."));
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Lines(), "[1]xyabc");

  // Nor does a replacement with such a character replace anything.
  boxes_.clear();
  TReplaceDialog* replace = window.ReplaceDialog1;
  QTest::mouseClick(window.replacebutton, Qt::LeftButton);
  Model().SetCaretXY({1, 1});
  replace->FindTextEdit()->setText("abc");
  replace->ReplaceTextEdit()->setText(QString::fromUtf8("\U0001F600"));
  QTest::mouseClick(replace->ReplaceAllButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QString::fromUtf8("Cannot replace: U+1F600 \"\U0001F600\" cannot be "
                                              "written in code page 1252."));
  EXPECT_EQ(Lines(), "[1]xyabc");
}

}  // namespace
}  // namespace tessary::app::testing
