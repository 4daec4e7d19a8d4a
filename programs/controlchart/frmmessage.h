#pragma once
// The QC graph program's own message window: a picture, the message and OK, or Yes and No, under a
// caption; shown modally, it answers with the index of the clicked button. Unlike the shared message
// form it sets no limit on the message: the window grows with the text (a point's information carries
// the point's comment, which may be long) and scrolls the text only once it would outgrow the screen,
// so the buttons always stay in view.
//
// Controls: imgPicture, lblMessage, SScmdAction0, SScmdAction1.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QScreen;
class QScrollArea;

namespace trendscope {

class frmMessage : public QDialog {
  Q_OBJECT

 public:
  // The window's width and the button size, in pixels.
  static constexpr int kWidth = 638;
  static constexpr int kButtonWidth = 105;
  static constexpr int kButtonHeight = 65;

  explicit frmMessage(QWidget* parent = nullptr);

  // Lays the window out for the message and the style (0 OK, 1 Yes and No), shows it modally with
  // `ThisForm` disabled meanwhile, and returns once a button closed it.
  void DisplayMessage(const QString& sMessage, int32_t enButtonStyle, QWidget* ThisForm, const QString& sCaption);
  // The index of the button that closed the window (0 OK or Yes, 1 No); the safe one (OK, or No on a
  // question) when the window closed without a click, as at the program's end.
  int32_t Response() const { return m_response; }

  QLabel* messageLabel() const { return m_lblMessage; }
  QScrollArea* messageArea() const { return m_area; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  // OK, or No on a question (safeanswer.h).
  int32_t safeButton() const;
  void press(int32_t index);
  void layOut(const QScreen* screen);

  QLabel* m_imgPicture = nullptr;
  QLabel* m_lblMessage = nullptr;
  QScrollArea* m_area = nullptr;
  QPushButton* m_buttons[2] = {nullptr, nullptr};
  int32_t m_style = 0;
  int32_t m_response = 0;
};

}  // namespace trendscope
