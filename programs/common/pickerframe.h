#pragma once
// What the date-range form's two pickers share: a boxed frame over the form, a content widget, and
// Accept and Dismiss buttons, signalled as the picker's Accept and Dismiss. The frame keeps its fonts whatever the
// language (its content draws its own script).
#include <QFrame>

class QPushButton;
class QVBoxLayout;

namespace common {

class PickerFrame : public QFrame {
  Q_OBJECT

 public:
  PickerFrame(const char* name, const char* acceptName, const char* dismissName, QWidget* parent);

  void setCaptions(const QString& accept, const QString& dismiss);

 signals:
  void Accept();
  void Dismiss();

 protected:
  // Puts the picker's own control above the buttons.
  void setContent(QWidget* content);

 private:
  QVBoxLayout* m_layout = nullptr;
  QPushButton* m_acceptButton = nullptr;
  QPushButton* m_dismissButton = nullptr;
};

}  // namespace common
