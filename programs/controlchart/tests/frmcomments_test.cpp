// The comment list editor offscreen: its first load, adding before the selected entry, rewording by
// Enter, removing with the selection moving up, the fixed entry for no comment, the messages without a
// selection (in the shown, active window too), the text box following the selection however it moves,
// the order kept on close (by its button or the window manager's), and a graph window's pick list that
// follows every event.
#include "programs/controlchart/frmcomments.h"

#include "platform/core/testing/screenshotfolder.h"
#include "platform/core/textserver.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/tests/qcgraphtestdata.h"
#include "programs/controlchart/trendscopeerrors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using trendscope::frmComments;
using trendscope::GraphDataFactory;
using trendscope::testsupport::QCGraphTestData;
using Entries = std::vector<std::pair<int32_t, QString>>;

int argc = 1;
char programName[] = "controlchart_comments_tests";
char* argv[] = {programName, nullptr};

struct Message {
  QString text;
  QString caption;
  int32_t style;
};

class CommentEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    auto list = GraphDataFactory().CommentList();
    reagent = list->Add();
    list->Edit(reagent, "Reagent changed");
    recal = list->Add();
    list->Edit(recal, "Recalibrated");
    storage = list->Add();
    list->Edit(storage, "Storage problem");
    trendscope::CommentEditorServices services;
    services.beep = [this] { ++beeps; };
    editor = std::make_unique<frmComments>(services);
    QObject::connect(editor.get(), &frmComments::errorRaised, editor.get(),
                     [this](int32_t number, const QString& source, const QString&) { published.emplace_back(number, source); });
    QObject::connect(editor.get(), &frmComments::messageRequested, editor.get(),
                     [this](const QString& text, const QString& caption, int32_t style) { messages.push_back({text, caption, style}); });
    editor->setGraphWindow(&graphWindow);
    // The graph window's pick list, kept as the graph window keeps it.
    QObject::connect(editor.get(), &frmComments::CommentAdded, [this](int16_t index, int32_t id) {
      pickList.insert(pickList.begin() + index, {id, QStringLiteral("New comment")});
    });
    QObject::connect(editor.get(), &frmComments::CommentDeleted, [this](int16_t index, int32_t id) {
      ASSERT_EQ(pickList.at(static_cast<size_t>(index)).first, id);
      pickList.erase(pickList.begin() + index);
    });
    QObject::connect(editor.get(), &frmComments::CommentEdited, [this](int16_t index, int32_t id, const QString& text) {
      ASSERT_EQ(pickList.at(static_cast<size_t>(index)).first, id);
      pickList[static_cast<size_t>(index)].second = text;
    });
    for (const auto& [id, text] : GraphDataFactory().CommentList()->Comments()) pickList.emplace_back(id, text);
    graphWindow.setEnabled(false);
    editor->show();
  }

  QListWidget* list() { return editor->findChild<QListWidget*>("lstComments"); }
  QLineEdit* textBox() { return editor->findChild<QLineEdit*>("txtComment"); }
  Entries stored() {
    Entries out;
    for (const auto& [id, text] : GraphDataFactory().CommentList()->Comments()) out.emplace_back(id, text);
    return out;
  }
  void type(const QString& text) {
    textBox()->clear();
    QTest::keyClicks(textBox(), text);
  }
  // The editor as a person has it: shown, and the active window.
  void activate() {
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
  }
  QPoint centreOf(int row) { return list()->visualItemRect(list()->item(row)).center(); }
  void clickEntry(int row) { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row)); }

  QCGraphTestData test;
  int32_t reagent = 0, recal = 0, storage = 0;
  QWidget graphWindow;
  std::unique_ptr<frmComments> editor;
  Entries pickList;
  std::vector<std::pair<int32_t, QString>> published;
  std::vector<Message> messages;
  int beeps = 0;
};

TEST_F(CommentEditor, LoadsTheListWithItsCaptionsAndEveryControlNamed) {
  ASSERT_TRUE(editor->loaded());
  EXPECT_EQ(editor->entries(),
            (Entries{{0, "(no comment)"}, {reagent, "Reagent changed"}, {recal, "Recalibrated"}, {storage, "Storage problem"}}));
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Comments"));
  EXPECT_EQ(editor->findChild<QPushButton*>("cmdAdd")->text(), QStringLiteral("Add"));
  EXPECT_EQ(editor->findChild<QPushButton*>("cmdDelete")->text(), QStringLiteral("Delete"));
  EXPECT_EQ(editor->findChild<QPushButton*>("cmdClose")->text(), QStringLiteral("Close"));
  EXPECT_FALSE(textBox()->isEnabled());
  for (const QWidget* child : editor->findChildren<QWidget*>()) {
    if (child->parent() == editor.get()) {
      EXPECT_FALSE(child->objectName().isEmpty()) << child->metaObject()->className();
    }
  }
  editor->lstComments_Click(2);
  EXPECT_TRUE(textBox()->isEnabled());
  EXPECT_EQ(textBox()->text(), QStringLiteral("Recalibrated"));
  EXPECT_EQ(textBox()->selectedText(), QStringLiteral("Recalibrated"));
  EXPECT_TRUE(editor->grab().save(platform::testing::screenshotPath("frmcomments.png")));
}

// The editor opens sized from the screen and stays readable at its smallest size and when enlarged:
// the list, the buttons and the text box lie apart, no button narrower than its text.
TEST_F(CommentEditor, ItsControlsLieApartAtEverySize) {
  const QRect area = editor->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(editor->geometry()));
  const QSize sizes[] = {editor->minimumSize(), editor->size(), QSize(1024, 768)};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    editor->resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->size(), size);
    QList<QWidget*> parts;
    for (const char* name : {"lstComments", "cmdAdd", "cmdDelete", "txtComment", "cmdClose"}) {
      auto* part = editor->findChild<QWidget*>(QLatin1String(name));
      ASSERT_NE(part, nullptr) << name;
      parts << part;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(editor->rect().contains(parts.at(i)->geometry())) << parts.at(i)->objectName().toStdString();
      if (auto* button = qobject_cast<QPushButton*>(parts.at(i))) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
      }
      for (qsizetype j = i + 1; j < parts.size(); ++j) {
        EXPECT_FALSE(parts.at(i)->geometry().intersects(parts.at(j)->geometry()))
            << parts.at(i)->objectName().toStdString() << " " << parts.at(j)->objectName().toStdString();
      }
    }
    EXPECT_TRUE(editor->grab().save(platform::testing::screenshotPath(QStringLiteral("frmcomments-%1x%2.png").arg(size.width()).arg(size.height()))));
  }
}

TEST_F(CommentEditor, AddInsertsBeforeTheSelectedEntryAndNeverBeforeTheEntryForNoComment) {
  editor->lstComments_Click(0);
  editor->cmdAdd_Click();
  const int32_t first = editor->entries().at(1).first;
  EXPECT_EQ(editor->entries().at(1).second, QStringLiteral("New comment"));
  EXPECT_EQ(list()->currentRow(), 1);
  EXPECT_EQ(textBox()->text(), QStringLiteral("New comment"));
  editor->lstComments_Click(3);  // Recalibrated
  editor->cmdAdd_Click();
  const int32_t second = editor->entries().at(3).first;
  EXPECT_EQ(editor->entries(), (Entries{{0, "(no comment)"}, {first, "New comment"}, {reagent, "Reagent changed"},
                                        {second, "New comment"}, {recal, "Recalibrated"}, {storage, "Storage problem"}}));
  // A text that differs from the entry's only by blanks at its ends is unchanged: Add adds.
  editor->lstComments_Click(5);
  type(QStringLiteral("  Storage problem "));
  editor->cmdAdd_Click();
  EXPECT_EQ(editor->entries().size(), 7u);
  EXPECT_EQ(editor->entries().at(5).second, QStringLiteral("New comment"));
  EXPECT_EQ(pickList, editor->entries());
}

TEST_F(CommentEditor, EnterAppliesAChangedTextAndAnEmptyTextIsStoredAsOneBlank) {
  editor->lstComments_Click(1);
  type(QStringLiteral("  Reagent lot changed  "));
  QTest::keyClick(textBox(), Qt::Key_Return);
  EXPECT_EQ(editor->entries().size(), 4u);
  EXPECT_EQ(editor->entries().at(1), (std::pair<int32_t, QString>{reagent, "Reagent lot changed"}));
  EXPECT_EQ(stored().at(1).second, QStringLiteral("Reagent lot changed"));
  editor->lstComments_Click(2);
  type(QString());
  editor->cmdAdd_Click();
  EXPECT_EQ(editor->entries().at(2), (std::pair<int32_t, QString>{recal, " "}));
  EXPECT_EQ(stored().at(2).second, QStringLiteral(" "));
  EXPECT_EQ(pickList, editor->entries());
}

TEST_F(CommentEditor, RemoveSelectsTheEntryAboveAndTheResultsCarryingTheCommentCarryNone) {
  const int32_t point = test.add({.analysed = 45963.5});
  GraphDataFactory().CommentList()->AssignToResult(point, storage);
  editor->lstComments_Click(3);
  editor->cmdDelete_Click();
  EXPECT_EQ(editor->entries(), (Entries{{0, "(no comment)"}, {reagent, "Reagent changed"}, {recal, "Recalibrated"}}));
  EXPECT_EQ(list()->currentRow(), 2);
  EXPECT_EQ(textBox()->text(), QStringLiteral("Recalibrated"));
  EXPECT_EQ(stored(), editor->entries());
  EXPECT_EQ(test.commentOf(point), 0);
  EXPECT_EQ(pickList, editor->entries());
}

TEST_F(CommentEditor, TheEntryForNoCommentAndAMissingSelectionAreRefusedWithTheirMessages) {
  const struct {
    const char* what;
    int select;  // -1: none
    bool add;
    const char* text;
    const char* caption;
    int beeps;
    const char* box;
  } cases[] = {
      {"add without a selection", -1, true, "Please select a comment to edit, or the place for a new one.", "Add Comment", 1, ""},
      {"delete without a selection", -1, false, "Please select a comment to delete.", "Delete Comment", 0, ""},
      {"reword no comment", 0, true, "This entry cannot be changed.", "Comments", 0, "------"},
      {"delete no comment", 0, false, "This entry cannot be changed.", "Comments", 0, "------"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    beeps = 0;
    list()->setCurrentRow(-1);
    textBox()->clear();
    if (c.select >= 0) {
      editor->lstComments_Click(c.select);
      type(QStringLiteral("Something else"));
    }
    if (c.add)
      editor->cmdAdd_Click();
    else
      editor->cmdDelete_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(messages[0].style, 0);
    EXPECT_EQ(beeps, c.beeps);
    if (c.select >= 0) {
      EXPECT_EQ(textBox()->text(), QString::fromUtf8(c.box));
    }
    EXPECT_EQ(editor->entries(), stored());
    EXPECT_EQ(editor->entries().size(), 4u);
  }
  EXPECT_TRUE(published.empty());
}

TEST_F(CommentEditor, CloseKeepsTheOrderEnablesTheGraphWindowAndReopeningShowsTheListAsItWasLeft) {
  editor->lstComments_Click(1);
  editor->cmdAdd_Click();  // a new entry before Reagent changed
  editor->lstComments_Click(1);
  type(QStringLiteral("Shifted"));
  editor->cmdAdd_Click();
  const Entries left = editor->entries();
  editor->findChild<QPushButton*>("cmdClose")->click();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(graphWindow.isEnabled());
  EXPECT_EQ(stored(), left);
  // Reopened, it shows its own list without reading the stored one again.
  GraphDataFactory().CommentList()->Add();
  editor->show();
  EXPECT_EQ(editor->entries(), left);
}

// However the selection moves from the entry clicked first, the text box shows the entry chosen now and
// Add acts on that one: its text unchanged, a new entry goes before it (after the entry for no comment).
// No entry ever takes the text of another.
TEST_F(CommentEditor, TheTextBoxAndAddFollowTheChosenEntryHoweverTheSelectionMoves) {
  activate();
  const Entries original = editor->entries();
  const struct {
    const char* how;
    std::function<void()> move;
    int chosen;
  } cases[] = {
      {"a click on another entry", [this] { clickEntry(3); }, 3},
      {"the Down key", [this] { QTest::keyClick(list(), Qt::Key_Down); }, 2},
      {"the End key", [this] { QTest::keyClick(list(), Qt::Key_End); }, 3},
      {"the Home key", [this] { QTest::keyClick(list(), Qt::Key_Home); }, 0},
      {"a press on the entry released on the next",
       [this] {
         QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, centreOf(1));
         QTest::mouseMove(list()->viewport(), centreOf(2));
         QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, centreOf(2));
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    clickEntry(1);  // Reagent changed
    ASSERT_EQ(textBox()->text(), QStringLiteral("Reagent changed"));
    list()->setFocus();
    c.move();
    ASSERT_EQ(list()->selectedItems().size(), 1);
    EXPECT_EQ(list()->row(list()->selectedItems().first()), c.chosen);
    EXPECT_TRUE(textBox()->isEnabled());
    EXPECT_EQ(textBox()->text(), original.at(static_cast<size_t>(c.chosen)).second);
    EXPECT_TRUE(editor->grab().save(platform::testing::screenshotPath(
        QStringLiteral("frmcomments-chosen-by-%1.png").arg(QString::fromLatin1(c.how).replace(QLatin1Char(' '), QLatin1Char('-'))))));
    editor->cmdAdd_Click();
    const size_t position = c.chosen == 0 ? 1 : static_cast<size_t>(c.chosen);
    Entries expected = original;
    const int32_t added = editor->entries().at(position).first;
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(position), {added, QStringLiteral("New comment")});
    EXPECT_EQ(editor->entries(), expected);
    EXPECT_EQ(pickList, expected);
    for (const auto& [id, text] : original) {
      const Entries now = stored();
      const auto found = std::find_if(now.begin(), now.end(), [id = id](const auto& entry) { return entry.first == id; });
      ASSERT_NE(found, now.end());
      EXPECT_EQ(found->second, text);
    }
    EXPECT_TRUE(messages.empty());
    // The new entry, chosen now, goes again: the next case starts from the same list.
    editor->cmdDelete_Click();
    ASSERT_EQ(editor->entries(), original);
  }
  EXPECT_TRUE(published.empty());
}

// Shown and active, the list has the focus (and Qt a current entry in it), yet no entry is chosen: Add
// and Delete each say so with their own message, and the list and the stored comments stay as they were.
TEST_F(CommentEditor, InTheShownActiveWindowAddAndDeleteWithNothingChosenSayTheirOwnMessages) {
  activate();
  ASSERT_EQ(QApplication::focusWidget(), list());
  const Entries before = editor->entries();
  const struct {
    const char* button;
    const char* text;
    const char* caption;
    int beeps;
  } cases[] = {
      {"cmdAdd", "Please select a comment to edit, or the place for a new one.", "Add Comment", 1},
      {"cmdDelete", "Please select a comment to delete.", "Delete Comment", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    messages.clear();
    beeps = 0;
    QTest::mouseClick(editor->findChild<QPushButton*>(QLatin1String(c.button)), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_FALSE(textBox()->isEnabled());
    EXPECT_EQ(editor->entries(), before);
    EXPECT_EQ(stored(), before);
  }
  EXPECT_TRUE(published.empty());
}

// A window manager's close (Alt+F4) is the Close button's: the order stored, the graph window enabled
// again, the editor hidden.
TEST_F(CommentEditor, AWindowManagersCloseClosesItAsItsCloseButtonDoes) {
  activate();
  editor->lstComments_Click(1);
  editor->cmdAdd_Click();  // a new entry before Reagent changed, stored last until the order is kept
  const Entries left = editor->entries();
  ASSERT_NE(stored(), left);
  ASSERT_TRUE(editor->windowHandle()->close());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(graphWindow.isEnabled());
  EXPECT_EQ(stored(), left);
  EXPECT_TRUE(published.empty());
}

// A comment removed behind the editor's back (by another window): rewording or removing it stores
// nothing; the editor reads its list again, tells the graph window to read its own, and says what was
// not stored.
TEST_F(CommentEditor, AChangeOfACommentRemovedElsewhereIsToldAndTheListIsReadAgain) {
  const struct {
    const char* name;
    std::function<void()> act;
    QString said;
  } cases[] = {
      {"reworded", [this] { type("Lot changed twice"); QTest::keyClick(textBox(), Qt::Key_Return); },
       platform::TextServer().GetText(2308).arg("Lot changed", "Lot changed twice")},
      {"removed", [this] { editor->cmdDelete_Click(); }, platform::TextServer().GetText(2309).arg("Lot changed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    const int32_t again = GraphDataFactory().CommentList()->Add();
    GraphDataFactory().CommentList()->Edit(again, "Lot changed");
    editor->cmdClose_Click();
    editor->showOverGraphWindow();
    const int row = list()->row(list()->findItems("Lot changed", Qt::MatchExactly).value(0));
    ASSERT_GT(row, 0);
    int readAgain = 0;
    const QMetaObject::Connection heard = QObject::connect(editor.get(), &frmComments::CommentsReadAgain, [&] { ++readAgain; });
    GraphDataFactory().CommentList()->Remove(again);  // behind the editor's back
    const Entries before = stored();
    editor->lstComments_Click(row);
    c.act();
    QObject::disconnect(heard);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.said);
    EXPECT_EQ(messages[0].style, 0);
    EXPECT_EQ(readAgain, 1);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(editor->entries(), before);
    EXPECT_TRUE(published.empty());
  }
}

TEST_F(CommentEditor, AFailingStepIsPublishedWithTheWindowsHandlerInItsTrail) {
  test.database().execute("ALTER TABLE QCComments RENAME TO QCCommentsAside");  // the store fails
  editor->lstComments_Click(2);
  editor->cmdDelete_Click();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].second.endsWith("|CommentList::Remove|frmComments::cmdDelete_Click"))
      << published[0].second.toStdString();
  EXPECT_EQ(editor->entries().size(), 4u);  // a step that failed is not undone, and none was made
  EXPECT_TRUE(messages.empty());
}

}  // namespace
