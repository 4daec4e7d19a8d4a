#pragma once
// The small modal window that asks for the detailed view's password. It tells its owner the outcome by
// PasswordStatus (0 accepted, 1 the third entry was wrong, 2 cancelled) and closes itself. Three
// entries per window; every wrong entry is written to the event log (never the entry itself) and
// makes the next try wait, longer with every failure of the run. With no password set the window says
// the view is locked and how an administrator sets one.
//
// Controls: lblPrompt, txtPassword, cmdOK, cmdCancel.
#include "programs/logviewer/detailpassword.h"
#include "programs/logviewer/viewerhooks.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace logscope {

class frmPassword : public QDialog {
 public:
  // `logWrongEntry` writes one wrong entry to the event log.
  frmPassword(const IPasswordVerifier& verifier, ViewerHooks hooks, std::function<void()> logWrongEntry,
              QWidget* parent = nullptr);

  void setPasswordStatus(std::function<void(int32_t& enResult)> handler) { m_status = std::move(handler); }

  void cmdOK_Click();
  void cmdCancel_Click();
  // Lets the next entry in (the end of the wait after a wrong entry).
  void endWait();

  int16_t tries() const { return m_tries; }
  // The wait after the n-th wrong entry of this run, in milliseconds (1 s, doubling, at most 60 s).
  static int waitAfter(int failures);
  static int failuresThisRun();
  static void resetRun();  // for tests

 protected:
  void reject() override;

 private:
  void raiseStatus(int32_t result);
  QString text(int32_t number) const;

  const IPasswordVerifier& m_verifier;
  ViewerHooks m_hooks;
  std::function<void()> m_logWrongEntry;
  std::function<void(int32_t&)> m_status;
  int16_t m_tries = 0;
  QLabel* m_prompt = nullptr;
  QLineEdit* m_entry = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace logscope
