#pragma once
// The export screen as ExportResults drives it: frmExport made on load, shown, hidden and unloaded.
#include "programs/export/iexportscreen.h"

#include <QPointer>

namespace outfeed {

class IRemovableDrives;
class frmExport;

class ExportScreen : public IExportScreen {
 public:
  ExportScreen(IExportScreenEvents& owner, IRemovableDrives* drives) : m_owner(owner), m_drives(drives) {}
  ~ExportScreen() override;

  void Load() override;
  void Show() override;
  void Hide() override;
  void Unload() override;
  void UpdateTestList() override;
  frmExport* form() const { return m_form; }

 private:
  IExportScreenEvents& m_owner;
  IRemovableDrives* m_drives;
  QPointer<frmExport> m_form;
};

}  // namespace outfeed
