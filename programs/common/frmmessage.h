#pragma once
// The system's own message box: an icon, a message and a row of one to three buttons, shown modally
// (Display returns the answer) or modelessly (Display returns 0 and the answer comes through
// ButtonPressed). A modeless message with a parent window stays above that window and blocks its input
// (window modal) until it is answered. With a time-out the window answers the default by itself. A window unloads (hides
// and resets) after every answer; callers make a new window object for each message.
// Its safe button is Cancel where the set has one, else No, else its only button, else the default
// answer's (safeanswer.h): the window opens with it focused, and Escape, the window manager's close
// (title bar, Alt+F4) and the program's end while a modal box waits answer as it does.
// Return and Enter press the focused button.
//
// Controls: imgIcon, lblTitle, SScmdAction0 to SScmdAction2, tmrMessage (the timer).
#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace common {

enum enumMessageButtons : int32_t {
  OK_ONLY = 0,
  OK_CANCEL = 1,
  ABORT_RETRY_IGNORE = 2,
  YES_NO_CANCEL = 3,
  YES_NO = 4,
  RETRY_CANCEL = 5,
  OK_LITERAL = 6  // only where the program offers it (the batch print program)
};

enum enumMessageIcon : int32_t { INFORMATION = 0, QUESTION = 1, EXCLAMATION = 2, CRITICAL = 3 };

enum enumMessageAnswer : int32_t { OK = 1, CANCEL = 2, ABORT = 3, RETRY = 4, IGNORE = 5, YES = 6, NO = 7 };

// Error numbers of Display, raised with the program's name as their source.
namespace MessageError {
inline constexpr int32_t TitleTooLong = 100;
inline constexpr int32_t MessageTooLarge = 101;
inline constexpr int32_t IncorrectButtons = 102;
inline constexpr int32_t IncorrectIcon = 103;
inline constexpr int32_t IncorrectDefault = 104;
}  // namespace MessageError

class frmMessage : public QDialog {
  Q_OBJECT

 public:
  // The window's places and sizes are kept in twips, 15 to a pixel; and the limits Display checks.
  static constexpr int kTwipsPerPixel = 15;
  static constexpr int kMaxTitleLength = 32;
  static constexpr int kMaxLabelTwips = 5400;

  explicit frmMessage(QWidget* parent = nullptr);
  ~frmMessage() override;

  // Whether the windows of this program offer button set 6 (OK_LITERAL). Set once at program start.
  static void setProgramOffersLiteralOk(bool offers);
  static bool programOffersLiteralOk();

  int32_t Display(const QString& sMessage, int32_t nButtons, int32_t nIcon, const QString& sTitle, bool bModal,
                  int32_t lTimerInterval, int32_t nDefault_Response);


  // Window events, also called by tests in place of a click or a tick.
  void SScmdAction_Click(int index);
  void tmrMessage_Timer();
  void showTimeLeft();

  QTimer& timer() { return m_tmrMessage; }
  // Whole seconds (rounded up) until a time-out answers; 0 without one. The window shows them.
  int secondsLeft() const;
  QLabel* timeLeftLabel() const { return m_lblTimeLeft; }
  bool loaded() const { return m_loaded; }
  // Whether the answer being given (during ButtonPressed) came from the time-out, not from a click.
  bool timedOut() const { return m_timedOut; }

 signals:
  // Raised with the answer of a modeless click, or with the stored answer on the time-out; a receiver
  // may change the answer (a modal Display returns it), so it is connected directly, on this thread.
  void ButtonPressed(int32_t& nButton);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void Form_Load();
  void Unload();
  void placeButtons(int32_t nButtons);
  // The index of the safe button of set `nButtons` whose default answer is on button `defaultButton`.
  int safeButton(int32_t nButtons, int defaultButton) const;
  QString buttonCaption(int32_t textNumber) const;

  QLabel* m_imgIcon = nullptr;
  QLabel* m_lblTitle = nullptr;
  std::array<QPushButton*, 3> m_buttons{};
  QTimer m_tmrMessage;
  QTimer m_tmrTimeLeft;
  QLabel* m_lblTimeLeft = nullptr;
  QString m_defaultCaption;
  bool m_modal = false;
  bool m_loaded = false;
  bool m_timedOut = false;
  int32_t m_answer = 0;
  int m_safeButton = 0;
};

}  // namespace common
