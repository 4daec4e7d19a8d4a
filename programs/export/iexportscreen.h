#pragma once
// What the export program's class for the host (ExportResults) asks of the export screen, and the
// screen's events back to it as signals. The program's screen is frmExport behind ExportScreen; tests
// use their own.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace outfeed {

class IExportScreen : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~IExportScreen() override;

  // Loads the screen without showing it (a loaded screen stays as it is).
  virtual void Load() = 0;
  // Shows the screen (loading it first when it is not loaded) and brings it to the front.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Unloads the screen; a later Load or Show loads it anew.
  virtual void Unload() = 0;
  virtual void UpdateTestList() = 0;

 signals:
  void CloseForm();
  void FormEnabled(bool bValue);
  void FatalError(int32_t lNumber, const QString& sSource, const QString& sAddition);
  void DisplayHelpMenu(int32_t HelpID);
};

// Makes the screen ExportResults drives: a factory, so that tests put a screen of their own in its place.
using ExportScreenMaker = std::function<std::unique_ptr<IExportScreen>()>;

}  // namespace outfeed
