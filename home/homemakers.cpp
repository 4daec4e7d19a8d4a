// The default makers of the report manager and the result formatter that HomeMain asks for.
#include "home/homereports.h"
#include "home/homeresultformatter.h"

#include "platform/core/error.h"
#include "formatting/resultformatwrapper.h"
#include "reports/reportmanagerfactory.h"

namespace frontdesk {

namespace {
// The report writer's manager as the home screen layer calls it: the short patient page wait, its ticks and
// the flush go to the writer's page buffer, which prints a partly filled page when the wait is over.
class WriterReportManager : public IHomeReportManager {
 public:
  WriterReportManager() : m_manager(docuforge::ReportManagerFactory::CreateReportManager()) {}
  void NumberOfCycles(int16_t nInstrumentCycle, int16_t nWaitMinutes) override {
    m_manager->NumberOfCycles(nInstrumentCycle, nWaitMinutes);
  }
  void PrintReport(globals::enumReportName enReportName, int32_t lRecordID, double dtStart, double dtEnd) override {
    m_manager->PrintReport(enReportName, lRecordID, nullptr, dtStart, dtEnd);
  }
  void TimerUpdate() override { m_manager->TimerUpdate(); }
  void FlushPatientBuffer() override { m_manager->FlushPatientBuffer(); }
  void SetSamplesWritten(SamplesWritten listener) override { m_manager->SetSamplesWritten(std::move(listener)); }
  void SetSamplesNotWritten(SamplesNotWritten listener) override { m_manager->SetSamplesNotWritten(std::move(listener)); }
  void SetPrintBeginning(PrintBeginning listener) override { m_manager->SetPrintBeginning(std::move(listener)); }
  QString LastFailure() const override { return m_manager->LastFailure(); }
  std::optional<reporting::PrintDestination> LastDestination() const override { return m_manager->LastDestination(); }

 private:
  std::shared_ptr<docuforge::IReportManager> m_manager;
};

// Result formatting's wrapper, with its own connection, as the result list uses it.
class TypesetterResultFormatter : public IHomeResultFormatter {
 public:
  void Init(const platform::TextServer& objTextServer) override {
    m_wrapper.Init(std::make_shared<const platform::TextServer>(objTextServer));
  }
  QString FormatResult(int32_t lResultID, bool bDisplayQualOnly) override {
    return m_wrapper.FormatResult(lResultID, bDisplayQualOnly);
  }
  QString Units() const override { return m_wrapper.Units(); }

 private:
  typesetter::ResultFormatWrapper m_wrapper;
};

HomeReportManagerMaker::Maker& reportMaker() {
  static HomeReportManagerMaker::Maker maker;
  return maker;
}
HomeResultFormatterMaker::Maker& formatterMaker() {
  static HomeResultFormatterMaker::Maker maker;
  return maker;
}
}  // namespace

std::shared_ptr<IHomeReportManager> HomeReportManagerMaker::Create() {
  if (reportMaker()) return reportMaker()();
  return CreateDefault();
}

std::shared_ptr<IHomeReportManager> HomeReportManagerMaker::CreateDefault() {
  return std::make_shared<WriterReportManager>();
}

void HomeReportManagerMaker::Install(Maker make) { reportMaker() = std::move(make); }

std::shared_ptr<IHomeResultFormatter> HomeResultFormatterMaker::Create() {
  if (formatterMaker()) return formatterMaker()();
  return std::make_shared<TypesetterResultFormatter>();
}

void HomeResultFormatterMaker::Install(Maker make) { formatterMaker() = std::move(make); }

}  // namespace frontdesk
