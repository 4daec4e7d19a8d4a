#pragma once
// What the export program's class for the host (ExportResults) asks of the export screen, and the
// screen's events back to its owner. The program's screen is frmExport; tests use their own.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace outfeed {

class IExportScreenEvents {
 public:
  virtual ~IExportScreenEvents() = default;
  virtual void CloseForm() = 0;
  virtual void FormEnabled(bool bValue) = 0;
  virtual void FatalError(int32_t lNumber, const QString& sSource, const QString& sAddition) = 0;
  virtual void DisplayHelpMenu(int32_t HelpID) = 0;
};

class IExportScreen {
 public:
  virtual ~IExportScreen() = default;
  // Loads the screen without showing it (a loaded screen stays as it is).
  virtual void Load() = 0;
  // Shows the screen (loading it first when it is not loaded) and brings it to the front.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Unloads the screen; a later Load or Show loads it anew.
  virtual void Unload() = 0;
  virtual void UpdateTestList() = 0;
};

using ExportScreenMaker = std::function<std::unique_ptr<IExportScreen>(IExportScreenEvents& owner)>;

}  // namespace outfeed
