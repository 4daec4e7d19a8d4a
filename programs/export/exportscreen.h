#pragma once
// The export screen as ExportResults drives it: frmExport made on load, shown, hidden and unloaded;
// the form's events pass on as this screen's signals.
#include "programs/export/iexportscreen.h"

#include <QPointer>

namespace outfeed {

class IRemovableDrives;
class frmExport;

class ExportScreen : public IExportScreen {
  Q_OBJECT

 public:
  explicit ExportScreen(IRemovableDrives* drives, QObject* parent = nullptr) : IExportScreen(parent), m_drives(drives) {}
  ~ExportScreen() override;

  void Load() override;
  void Show() override;
  void Hide() override;
  void Unload() override;
  void UpdateTestList() override;
  frmExport* form() const { return m_form; }

 private:
  IRemovableDrives* m_drives;
  QPointer<frmExport> m_form;
};

}  // namespace outfeed
