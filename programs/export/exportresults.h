#pragma once
// ExportResults: the export program's class for the host, served on the D-Bus session bus by the
// program's server mode. The host calls StartApp to prepare (bHideForm) or show the export screen and
// EndApp when it is done; the screen's closing, enabling, fatal errors and help requests come back as
// the class's signals, connected to the screen's own (D-Bus signals through the generated adaptor).
//
// The host's value formatter and text server cannot cross processes: the program keeps its own.
// A failure in StartApp never reaches the host as the call's error, only as FatalError with
// "|ExportResults::StartApp" appended to the source.
#include "programs/export/iexportscreen.h"

#include <QDBusContext>
#include <QObject>
#include <cstdint>
#include <memory>

namespace outfeed {

class ExportResults : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  explicit ExportResults(ExportScreenMaker makeScreen, QObject* parent = nullptr);
  ~ExportResults() override;

  IExportScreen* screen() const { return m_frmExport.get(); }
  bool started() const { return m_bStarted; }

 public slots:
  void StartApp(int lSizeAdjustment, uint lBackColor, bool bHideForm);
  void EndApp();
  int GetProcessID();

 signals:
  void CloseButtonClicked();
  void ExportFormEnabled(bool bValue);
  void FatalError(int lNum, const QString& sSrc, const QString& sAdd);
  void DisplayHelpMenu(int HelpID);
  // Not part of the interface: the bus name of a client that called it, for the program to follow.
  void CalledBy(const QString& client);

 private:
  // The screen's Close: hidden first, then the host hears it. Its other events pass on unchanged.
  void m_frmExport_CloseForm();

  ExportScreenMaker m_makeScreen;
  std::unique_ptr<IExportScreen> m_frmExport;
  bool m_bStarted = false;
};

}  // namespace outfeed
