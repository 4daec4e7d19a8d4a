#pragma once
// The small modal window that asks for the detailed view's password. It signals the outcome by
// PasswordStatus (0 accepted, 1 the third entry was wrong, 2 cancelled) and closes itself. Three
// entries per window; every wrong entry is signalled (wrongEntry: the owner writes it to the event log,
// never the entry itself) and makes the next try wait, longer with every failure of the run. With no
// password set the window says the view is locked and how an administrator sets one.
//
// Controls: lblPrompt, txtPassword, cmdOK, cmdCancel.
#include "programs/logviewer/detailpassword.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace logscope {

class frmPassword : public QDialog {
  Q_OBJECT

 public:
  frmPassword(const IPasswordVerifier& verifier, QWidget* parent = nullptr);
  // Puts the captions and the prompt in; the owner connects first, so that it hears a failure.
  void Form_Load();

  void cmdOK_Click();
  void cmdCancel_Click();
  // Lets the next entry in (the end of the wait after a wrong entry).
  void endWait();

  int16_t tries() const { return m_tries; }
  // The wait after the n-th wrong entry of this run, in milliseconds (1 s, doubling, at most 60 s).
  static int waitAfter(int failures);
  static int failuresThisRun();
  static void resetRun();  // for tests

 signals:
  void PasswordStatus(int32_t enResult);
  void wrongEntry();
  // A message to show (text, button set, icon, title, time-out in ms) and an error that ends the program.
  void messageRequested(const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle,
                        int32_t lTimerInterval);
  void fatalError(const QString& sMessage);

 protected:
  void reject() override;

 private:
  void raiseStatus(int32_t result);
  QString text(int32_t number) const;

  const IPasswordVerifier& m_verifier;
  int16_t m_tries = 0;
  QLabel* m_prompt = nullptr;
  QLineEdit* m_entry = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace logscope
