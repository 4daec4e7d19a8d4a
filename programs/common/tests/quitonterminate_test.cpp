// SIGTERM ends a program whatever message it shows: with a system box and the message form open one
// inside the other, within the main event loop, the signal ends every loop and the main loop returns.
// (Its own test program: the end it asks for is for the whole process.)
#include "programs/common/frmmessage.h"
#include "programs/common/programstart.h"
#include "programs/common/quitonterminate.h"
#include "programs/common/tests/widgettestapp.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <csignal>

using namespace common;

// fontconfig keeps its caches for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

TEST(QuitOnTerminate, SigtermWithMessagesOpenEndsEveryEventLoop) {
  testsupport::ensureApplication();
  quitOnTerminate();
  ASSERT_FALSE(terminationRequested());
  bool boxReturned = false;
  bool formReturned = false;
  int32_t formAnswer = -1;
  // Main loop -> system box -> message form; the signal is raised once the form is open.
  QTimer::singleShot(0, [&] {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Sample"), QStringLiteral("No events match the selection."));
    QTimer::singleShot(0, [&] {
      testsupport::whenModal([](QWidget& modal) {
        if (modal.objectName() == QStringLiteral("frmMessage")) std::raise(SIGTERM);
      });
      frmMessage form;
      formAnswer = form.Display(QStringLiteral("patient reports found: 6"), YES_NO, QUESTION, QString(), true, 0, YES);
      formReturned = true;
    });
    box.exec();
    boxReturned = true;
  });
  // Should the signal leave a loop running, this ends the test's wait as a failure, not as a hang.
  bool rescued = false;
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    rescued = true;
    while (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
    QCoreApplication::exit(1);
  });
  rescue.start(120000);
  const int code = QApplication::exec();
  EXPECT_FALSE(rescued);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(terminationRequested());
  EXPECT_TRUE(formReturned);
  EXPECT_EQ(formAnswer, NO);  // the safe answer, not the default Yes: nothing is done on the way out
  EXPECT_TRUE(boxReturned);
}
