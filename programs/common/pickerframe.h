#pragma once
// What the date-range form's two pickers share: a boxed frame over the form, a content widget, and
// Accept and Dismiss buttons whose handlers the form sets. The frame keeps its fonts whatever the
// language (its content draws its own script).
#include <QFrame>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace common {

class PickerFrame : public QFrame {
 public:
  PickerFrame(const char* name, const char* acceptName, const char* dismissName, QWidget* parent);

  void setCaptions(const QString& accept, const QString& dismiss);
  void setAccept(std::function<void()> handler) { m_accept = std::move(handler); }
  void setDismiss(std::function<void()> handler) { m_dismiss = std::move(handler); }
  void Accept() { if (m_accept) m_accept(); }
  void Dismiss() { if (m_dismiss) m_dismiss(); }

 protected:
  // Puts the picker's own control above the buttons.
  void setContent(QWidget* content);

 private:
  QVBoxLayout* m_layout = nullptr;
  QPushButton* m_acceptButton = nullptr;
  QPushButton* m_dismissButton = nullptr;
  std::function<void()> m_accept;
  std::function<void()> m_dismiss;
};

}  // namespace common
