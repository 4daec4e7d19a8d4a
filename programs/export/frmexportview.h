#pragma once
// The paged export view: the export list shown 19 rows a page under a title, the instrument's name, the
// selected range and the column headings, with First, Previous, Next, Last and Close. The view owns the
// export list; its owner fills it and either shows the view or reads the rows back. The user cannot
// scroll or select in the list: paging goes through the buttons. A displayed result that is not a
// formatted value is red.
//
// Controls: lblTitle, lblInstrument, lblDateTimeRange, lblExportInfo0 to lblExportInfo10, fraContainer,
// mlstExportData, SScmdFirst, SScmdPrevious, SScmdNext, SScmdLast, SScmdClose, lblPage.
#include "programs/export/exportpages.h"
#include "programs/export/exportrow.h"

#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace common {
class ColumnHeadings;
}

namespace outfeed {

class frmExportView : public QWidget {
  Q_OBJECT

 public:
  explicit frmExportView(QWidget* parent = nullptr);
  ~frmExportView() override;

  void setStartDate(double dtDateValue) { m_dtStartDate = dtDateValue; }
  void setEndDate(double dtDateValue) { m_dtEndDate = dtDateValue; }
  // The export list; the first touch loads the view.
  ExportList& list();

  // Handlers, also called by tests in place of clicks.
  void Form_Activate();
  void SScmdFirst_Click();
  void SScmdPrevious_Click();
  void SScmdNext_Click();
  void SScmdLast_Click();
  void SScmdClose_Click();

  const ExportPages& pages() const { return m_pages; }

 signals:
  // The user closed the view; the owner unloads it.
  void CloseForm();
  // An error of a handler, with the handler's step in its source.
  void FormError(int32_t lNumber, const QString& sSource, const QString& sDescription);

 public:
  // The texts of column 0 to 10 of the rows on show.
  QList<QStringList> shownRows() const;
  // The list (its columns 0 to 10 carry the data under the headings lblExportInfo0 to 10).
  QTableWidget* table() const { return m_mlstExportData; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void Form_Load();
  void GetStrings();
  void fill();
  void showPage();
  void handler(const char* name, const std::function<void()>& body);

  double m_dtStartDate = 0;
  double m_dtEndDate = 0;
  ExportList m_list;
  ExportPages m_pages;
  bool m_loaded = false;
  QLabel* m_lblTitle = nullptr;
  QLabel* m_lblInstrument = nullptr;
  QLabel* m_lblDateTimeRange = nullptr;
  std::array<QLabel*, 11> m_lblExportInfo{};
  common::ColumnHeadings* m_headings = nullptr;
  QTableWidget* m_mlstExportData = nullptr;
  QPushButton* m_first = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_last = nullptr;
  QPushButton* m_close = nullptr;
  QLabel* m_lblPage = nullptr;
};

}  // namespace outfeed
