// The result road inside HomeMain: instrument results to result calculation, its four events, the
// queue of screen events 1 to 4 drained once per cycle with the auto-print step, and the raw data.
#include "home/homemain.h"

#include "home/frontdeskerror.h"

#include "platform/core/clock.h"
#include "platform/core/invariant.h"
#include "platform/reporting/printerchoice.h"
#include "reports/ireportmanager.h"
#include "results/testresultsfields.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace frontdesk {

using namespace strongbox;

namespace {
constexpr int32_t kTextDose = 146;
constexpr int32_t kTextError = 216;
constexpr int32_t kTextHold = 256;
constexpr int32_t kFirstQueuedOnlyEvent = 5;

[[noreturn]] void objectNotSet(const char* what) {
  throw platform::Error::runtime(platform::RuntimeError::ObjectVariableNotSet, QString::fromLatin1(what));
}

QVariant zeroData() { return QVariant::fromValue<int16_t>(0); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Result calculation
// ---------------------------------------------------------------------------------------------

void HomeMain::CallReckoner(QVariant& vData) {
  // A reading held for a result waiting for its kit is held only once its unit is kept.
  const KitWaits waitsBefore = m_kitWaits;
  const uint64_t failuresBefore = handlingFailures();
  guard("CallReckoner", [&] {
    QVariant own = vData;
    m_sRawResult = reckoner::TestResultsFields(own).rawText();
    if (keepReadingOfHeldCup(own)) return;
    // The result's rows and the note that this message's result is stored: kept together or not at all.
    m_objReckoner->runAsOneUnit(QStringLiteral("InstrumentDataRetrieval"), [&] {
      m_objReckoner->InstrumentDataRetrieval(own);
      // A reading kept for a result waiting for its kit is kept in the stored positions with it.
      if (!(m_kitWaits == waitsBefore)) storeKitWaits();
      noteStatusRecordStored(instrument::ResultInfo);
    });
  });
  if (handlingFailures() != failuresBefore) m_kitWaits = waitsBefore;
  m_sRawResult.clear();
}

void HomeMain::CheckTemperatureHistory(int32_t& lResultID, int32_t& lDiluentFactorID) {
  guard("m_objReckoner_CheckTemperatureHistory", [&] {
    // A tube this object followed has its own marks, in recovery mode too.
    for (const auto& tube : m_luminometer) {
      if (tube->ResultID == lResultID) {
        m_objReckoner->UpdateCorrectedCPSResult(lResultID, lDiluentFactorID,
                                                static_cast<globals::enumTempStatus>(tube->TempStatus));
        return;
      }
    }
    const QString source = QStringLiteral("m_objReckoner_CheckTemperatureHistory");
    if (m_bRecoveryModeON) {
      // A tube loaded before a restart: its result is stored, and the log says that its temperature
      // history before the restart is not known.
      ErrorChannel(FrontdeskError::ResultWithoutTube, source,
                   QStringLiteral("%1 stored in recovery mode without its tube's temperature history").arg(lResultID));
      m_objReckoner->UpdateCorrectedCPSResult(lResultID, lDiluentFactorID, globals::TEMP_OK);
      return;
    }
    // Without its tube the temperature history is unknown and the result stays unfinished: the log keeps
    // what the analyser measured.
    ErrorChannel(FrontdeskError::ResultWithoutTube, source, QStringLiteral("%1 | %2").arg(lResultID).arg(m_sRawResult));
  });
}

void HomeMain::ResultComplete(globals::typeResultID& udtSendResults, QString& sAccession, int16_t& nSampleCup,
                              globals::typeDoseResult& udtResult, int32_t& lTestID, globals::enumStatus& enStatus) {
  guard("m_objReckoner_ResultComplete", [&] {
    m_sAccession = sAccession;
    m_sSampleCup = QString::number(nSampleCup);
    if (!findTest(lTestID)) FrontdeskError::raise(FrontdeskError::TestMissing);
    m_sTestName = m_testInfo->TestName();
    if (!m_objTextServer) objectNotSet("TextServer");
    if (enStatus >= globals::kFirstStatusWithoutDose) {
      m_sResult = m_objTextServer->GetText(kTextError);
    } else if (udtSendResults.enSampleType == globals::SAMPLE_ADJUSTOR) {
      m_sResult = QString::number(udtResult.dDose, 'g', 15) + m_objTextServer->GetText(kTextDose);
    } else {
      if (!m_objResultFormatter) objectNotSet("ResultFormatWrapper");
      // Units are those of the result formatted last: read them after the formatting.
      const QString text = m_objResultFormatter->FormatResult(udtSendResults.lResultID, m_config->ReportQualOnly());
      m_sResult = text + m_objResultFormatter->Units();
    }
    if (enStatus == globals::STATUS_HELD) m_sResult = m_objTextServer->GetText(kTextHold);
    UpdateHomeScreen(ResultCompleted, QVariant::fromValue(udtSendResults));
    warnOfKitAtAnalysis(udtSendResults, lTestID, enStatus);
  });
}

void HomeMain::warnOfKitAtAnalysis(const globals::typeResultID& udtResultID, int32_t lTestID, int32_t enStatus) {
  if (enStatus < globals::kFirstFinishedStatus) return;  // held: judged when its adjustment ends
  const auto atLoad = m_kitWarningsAtLoad.extract(udtResultID.lResultID);
  const std::optional<int32_t> due = kitWarningOf(enStatus);
  // A tube loaded before this host started may have had it already: said again rather than not at all.
  if (!due || (!atLoad.empty() && atLoad.mapped() == *due)) return;
  const int32_t kitId =
      m_objStrongbox->GetDBConnection()->scalar(QStringLiteral("SELECT Res_KitsID FROM Results WHERE Res_ID = ?"),
                                                {udtResultID.lResultID}).toInt();
  ErrorChannel(*due, QStringLiteral("AdjustorSetup"),
               RetrieveTestName(static_cast<int16_t>(lTestID)) + QLatin1Char(' ') +
                   QString::number(m_objReckoner->RetrieveReagentLot(kitId)));
}

std::optional<int32_t> HomeMain::kitWarningOf(int32_t resultStatus) {
  switch (resultStatus) {
    case globals::STATUS_KIT_EXPIRED: return FrontdeskError::KitExpired;
    case globals::STATUS_KIT_NEVER_ADJUSTED: return FrontdeskError::KitNeverAdjusted;
    case globals::STATUS_ADJUSTMENT_OVERDUE: return FrontdeskError::AdjustmentOverdue;
    default: return std::nullopt;
  }
}

void HomeMain::SampleComplete(globals::typeSampleInfo& udtSampleInfo) {
  guard("m_objReckoner_SampleComplete", [&] {
    UpdateHomeScreen(SampleCompleted, QVariant::fromValue(udtSampleInfo));
    // What it sets off is owed since the transaction that finished it: done now, and taken off the record.
    if (udtSampleInfo.enSampleType == globals::SAMPLE_PATIENT) doOwedSampleSteps({udtSampleInfo.lSampleID});
  });
}

void HomeMain::AdjustmentComplete(int32_t& lAdjustmentHistoryID) {
  guard("m_objReckoner_AdjustmentComplete", [&] {
    // Owed its print step from now on, durably: a stop before the queued event is printed leaves the
    // record for the next start. A failure to keep it is published; the event is queued all the same.
    guard("m_objReckoner_AdjustmentComplete",
          [&] { PrintNotes(*m_objStrongbox->GetDBConnection()).oweAdjustment(lAdjustmentHistoryID); });
    UpdateHomeScreen(AdjustmentCompleted, QVariant::fromValue(lAdjustmentHistoryID));
  });
}

// ---------------------------------------------------------------------------------------------
// Screen events
// ---------------------------------------------------------------------------------------------

void HomeMain::UpdateHomeScreen(int32_t nEvent, const QVariant& vData) {
  guard("UpdateHomeScreen", [&] {
    if (nEvent >= kFirstQueuedOnlyEvent) {
      if (!m_objScreenChannel) objectNotSet("EventChannelForScreen");
      QVariant data = vData;
      m_objScreenChannel->Publish(nEvent, data);
      return;
    }
    m_colResultEvents.push_back(ResultEvent{nEvent, vData, m_sSampleCup, m_sAccession, m_sResult, m_sTestName});
  });
}

void HomeMain::UpdateDelay() {
  // The outcomes of the prints handed over since the last cycle.
  m_printWorker->deliver();
  guard("UpdateDelay", [&] {
    // Of those, the reports that failed are printed again once their place takes jobs: asked now, at the
    // cycle after their failure.
    printAgainOnceThePlaceTakesJobs();
    const double now = cycleClock() ? cycleClock()() : platform::Clock::now();
    // Whole seconds, from milliseconds so that a day count's rounding does not lose the last second.
    const long long elapsed = std::llround((now - m_dtLastCycle) * 86400000.0) / 1000;
    m_dtLastCycle = now;
    const bool fast = elapsed < CycleFrequency() / 2;
    if (!fast) PrintDeferred();
    if (m_colResultEvents.empty())
      AutoPrint(0, zeroData());
    else
      publishQueuedEvents(fast);
  });
}

void HomeMain::HandOverQueuedEvents() {
  guard("HandOverQueuedEvents", [&] {
    PrintDeferred();
    publishQueuedEvents(false);
  });
}

void HomeMain::publishQueuedEvents(bool fast, const std::function<bool()>& goOn) {
  while (!m_colResultEvents.empty() && (!goOn || goOn())) {
    const ResultEvent& event = m_colResultEvents.front();
    m_sAccession = event.Accession;
    m_sSampleCup = event.SampleCup;
    m_sResult = event.Result;
    m_sTestName = event.TestName;
    if (!m_objScreenChannel) objectNotSet("EventChannelForScreen");
    const int32_t number = event.EventNumber;
    QVariant published = event.EventData;
    const QVariant printed = event.EventData;
    m_objScreenChannel->Publish(number, published);
    if (!fast)
      AutoPrint(number, printed);
    else if (number == SampleCompleted || number == AdjustmentCompleted)
      m_colDeferredPrints.emplace_back(number, printed);
    m_colResultEvents.pop_front();
  }
}

void HomeMain::PrintDeferred(const std::function<bool()>& goOn) {
  while (!m_colDeferredPrints.empty() && (!goOn || goOn())) {
    const auto [number, data] = m_colDeferredPrints.front();
    m_colDeferredPrints.pop_front();
    AutoPrint(number, data);
  }
}

typeResultList HomeMain::UpdateResultList() {
  return typeResultList{m_sSampleCup, m_sAccession, m_sTestName, m_sResult};
}

void HomeMain::SaveSMessage(const QVariant& vData) {
  guard("SaveSMessage", [&] {
    // One write: the new row and its text are stored together or not at all.
    m_objStrongbox->BeginTrans();
    try {
      m_objStrongbox->AddNew(RAW_DATA);
      m_rawData->setSMessage(vData.toString());
      m_objStrongbox->Update(RAW_DATA);
      m_objStrongbox->CommitTrans();
    } catch (...) {
      try {
        m_objStrongbox->RollbackTrans();
      } catch (...) {
        // The failure that ended the write is the one said; the engine ended the transaction itself.
      }
      throw;
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Auto-print
// ---------------------------------------------------------------------------------------------

void HomeMain::AutoPrint(int32_t nEvent, const QVariant& vData) {
  guard("AutoPrint", [&] {
    if (!m_report) return;
    if (nEvent == SampleCompleted) {
      printSample(vData.value<globals::typeSampleInfo>(), "AutoPrint", true);
    } else if (nEvent == AdjustmentCompleted) {
      printAdjustment(vData.value<int32_t>(), "AutoPrint", true);
    } else {
      handOverPrint("AutoPrint", std::nullopt, true, {});
    }
  });
}

namespace {
// What a print that raised something other than an exception says of its failure.
constexpr const char* kUnknownFailure = "the print failed with an exception of an unknown kind";

// A failure of a print that ran where prints run, with the words the report writer adds to it.
struct PrintFailure {
  std::optional<platform::Error> error;
  std::string foreign;  // another exception's words
  QString why;
  QString reason;  // what the report writer knows beyond the error's own words (the file or folder and why)
};

// Where the manager's last print went, in words, when that was the fallback folder (with why); empty
// for a queue or a folder the lab chose.
QString fallbackOf(const IHomeReportManager& report) {
  const std::optional<reporting::PrintDestination> where = report.LastDestination();
  if (!where || reporting::PrinterChoice::reason(*where).isEmpty()) return {};
  return reporting::PrinterChoice::describe(*where);
}

PrintFailure failureOf(const std::function<void()>& step, IHomeReportManager& report, bool& failed) {
  PrintFailure failure;
  failed = true;
  try {
    step();
    failed = false;
  } catch (const platform::Error& error) {
    failure.why = docuforge::IReportManager::describeFailure(error.description(), report.LastFailure());
    if (failure.why != error.description()) failure.reason = report.LastFailure();
    failure.error = error;
  } catch (const std::exception& exception) {
    failure.foreign = exception.what();
    failure.why = QString::fromStdString(failure.foreign);
  } catch (...) {
    failure.foreign = kUnknownFailure;
    failure.why = QString::fromLatin1(kUnknownFailure);
  }
  return failure;
}
}  // namespace

std::shared_ptr<platform::db::Connection> HomeMain::printThreadConnection() {
  if (m_printWorker->mode() != AutoPrintWorker::Mode::OwnThread || m_printNotesPath.isEmpty())
    return m_objStrongbox->GetDBConnection();
  if (!m_printNotes) {
    m_printNotes = platform::db::Connection::open(m_printNotesPath);
    // Its notes come between a print's questions to the printer service, and its commits do not wait for
    // the disk to flush them: on a disk busy with other writers one flush took tens of seconds, and the
    // prints behind it waited that long with nothing asked of the service. A kill keeps every note (the
    // log is written before the commit returns); a power cut may lose the last, and its report is then
    // printed again, never lost. The host's own notes of what printed still wait for the flush.
    m_printNotes->Execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
  }
  return m_printNotes;
}

QString HomeMain::writeOnPrintThread(const std::function<void(platform::db::Connection&)>& write, bool atomically) {
  const reporting::PrintServiceCut::Step step(QStringLiteral("at the notes of a print in the main database"));
  try {
    const std::shared_ptr<platform::db::Connection> db = printThreadConnection();
    if (atomically)
      db->runAtomically([&] { write(*db); });
    else
      write(*db);
    return {};
  } catch (const platform::Error& error) {
    return error.description();
  } catch (const std::exception& exception) {
    return QString::fromLocal8Bit(exception.what());
  }
}

void HomeMain::noteBegun(globals::enumReportName report, const std::vector<int32_t>& keys, const reporting::PrintDestination& where,
                         const QString& name, std::optional<int> queueJob) {
  const OwedPrint record = report == globals::AdjustorReport ? OwedPrint::Adjustment : OwedPrint::Sample;
  const QString failure = writeOnPrintThread([&](platform::db::Connection& db) {
    if (queueJob)
      PrintNotes(db).queued(record, keys, *queueJob);
    else
      PrintNotes(db).begun(record, keys, where, name, QDateTime::currentSecsSinceEpoch());
  });
  if (failure.isEmpty()) return;
  // The print goes on (the report is not held back): only a stop before its note could print it twice.
  const QString what = queueJob ? QStringLiteral("%1 could not be noted as job %2 of its printer queue before its document went: %3")
                                      .arg(name)
                                      .arg(*queueJob)
                                      .arg(failure)
                                : QStringLiteral("%1 could not be noted as begun before it was printed: %2").arg(name, failure);
  m_printWorker->toOwner([this, why = what.toStdString()] { publishForeign("AutoPrint", std::runtime_error(why)); });
}

QString HomeMain::findBegunPrint(const OwedReport& report) {
  QString foundAt;
  // What cannot be read or asked is printed: a report printed twice is better than one lost.
  (void)writeOnPrintThread([&](platform::db::Connection& db) { foundAt = PrintNotes(db).whereFoundPrinted(report.owed, report.key); },
                           false);
  return foundAt;
}

void HomeMain::handOverPrint(const char* procedure, std::optional<OwedReport> report, bool tick,
                             std::function<void(bool found)> printed) {
  const std::shared_ptr<IHomeReportManager> manager = m_report;
  AutoPrintWorker* worker = m_printWorker.get();
  worker->post([this, worker, manager, procedure, report, tick, printed = std::move(printed)] {
    const reporting::PrintServiceCut::Step step(
        !report ? QStringLiteral("at the cycle's step of the short patient page")
                : QStringLiteral("printing the report of %1 %2")
                      .arg(report->owed == OwedPrint::Adjustment ? QStringLiteral("adjustment") : QStringLiteral("sample"))
                      .arg(report->key));
    bool printFailed = false, tickFailed = false;
    PrintFailure printFailure, tickFailure;
    // A print a stop cut before its note: found whole where it went, it is noted, not printed again.
    const QString foundAt = report ? findBegunPrint(*report) : QString();
    const bool found = !foundAt.isEmpty();
    if (report && !found)
      printFailure = failureOf([&] { manager->PrintReport(report->report, report->key, 0, 0); }, *manager, printFailed);
    // The tick may print the short patient page: not after a failed print, as a failed step ends there.
    // Noted where it was printed, at once (a sample joining the short page is noted when its page is).
    const bool onPage = report && (report->report == globals::PatientShort || report->report == globals::PatientZEP);
    if (report && PrintNotes::afterPrint(onPage, found, printFailed) == PrintNotes::After::Printed)
      noteOnPrintThread([&](platform::db::Connection& db) { PrintNotes(db).printed(report->owed, {report->key}); });
    if (tick && !printFailed) tickFailure = failureOf([&] { manager->TimerUpdate(); }, *manager, tickFailed);
    // Where this print went (none when it was found printed before).
    const QString where = found ? QString() : fallbackOf(*manager);
    worker->toOwner([this, procedure, report, printed, printFailed, printFailure, tickFailed, tickFailure, where, foundAt, onPage] {
      if (foundAt.isEmpty()) m_lastPrintedTo = where;
      const auto publish = [&](const PrintFailure& failure) {
        if (failure.error)
          publishCaught(procedure, *failure.error, failure.reason);
        else
          publishForeign(procedure, std::runtime_error(failure.foreign));
      };
      if (printFailed) {
        // Kept apart: a failure to note it is published, and the print's own failure still goes out.
        notePrintFailure(report->owed, {report->key}, printFailure.why);
        m_printRetry.failed({report->owed, report->key}, onPage);
        publish(printFailure);
        return;
      }
      if (!foundAt.isEmpty())
        ErrorChannel(FrontdeskError::ReportFoundPrinted, QString::fromLatin1(procedure),
                     QStringLiteral("%1 %2: found printed as %3 before the host stopped; not printed again")
                         .arg(report->owed == OwedPrint::Adjustment ? QStringLiteral("adjustment") : QStringLiteral("sample"))
                         .arg(report->key)
                         .arg(foundAt));
      if (printed) guard(procedure, [&] { printed(!foundAt.isEmpty()); });
      if (tickFailed) publish(tickFailure);
    });
  });
}

void HomeMain::handOverReportCall(const char* procedure, std::function<void(IHomeReportManager&)> call) {
  const std::shared_ptr<IHomeReportManager> manager = m_report;
  AutoPrintWorker* worker = m_printWorker.get();
  worker->post([this, worker, manager, procedure, call = std::move(call)] {
    const reporting::PrintServiceCut::Step step(QStringLiteral("at a step of the report writer (%1)").arg(QLatin1String(procedure)));
    bool failed = false;
    const PrintFailure failure = failureOf([&] { call(*manager); }, *manager, failed);
    if (!failed) {
      worker->toOwner([this, where = fallbackOf(*manager)] { m_lastPrintedTo = where; });
      return;
    }
    worker->toOwner([this, procedure, failure] {
      if (failure.error)
        publishCaught(procedure, *failure.error, failure.reason);
      else
        publishForeign(procedure, std::runtime_error(failure.foreign));
    });
  });
}

void HomeMain::PrintOffThread() {
  // A report manager adopted before would hand its notes to the worker that goes now.
  VL_INVARIANT(!m_report);
  m_printWorker->finish();
  if (m_objStrongbox) m_printNotesPath = m_objStrongbox->GetDBConnection()->path();
  m_printWorker = std::make_unique<AutoPrintWorker>(AutoPrintWorker::Mode::OwnThread, [this](std::exception_ptr escaped) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      publishForeign("AutoPrint", e);
    } catch (...) {
      publishForeign("AutoPrint", std::runtime_error(kUnknownFailure));
    }
  });
  // The print thread's waits on the printer service heed the teardown's cut.
  m_printWorker->post([cut = m_printCut] { reporting::PrintServiceCut::heedOnThisThread(cut); });
}

void HomeMain::noteOnPrintThread(const std::function<void(platform::db::Connection&)>& write) {
  if (m_printWorker->mode() != AutoPrintWorker::Mode::OwnThread || m_printNotesPath.isEmpty()) return;
  // The same note follows on the host's thread, which publishes a failure to make it; this early copy
  // only narrows the moment in which a kill would leave a written report owed (and the note of the
  // print begun covers that moment).
  (void)writeOnPrintThread(write);
}

void HomeMain::notePrintFailure(OwedPrint owed, const std::vector<int32_t>& keys, const QString& why) {
  guard("AutoPrint", [&] {
    const auto db = m_objStrongbox->GetDBConnection();
    db->runAtomically([&] { PrintNotes(*db).failed(owed, keys, why); });
  });
}

void HomeMain::publishPrintedLate(const QString& what, const QVariant& earlierFailure) {
  const QString failure = earlierFailure.isNull() ? QString() : earlierFailure.toString();
  // Where it went now when that is the fallback folder, and why.
  const QString where = m_lastPrintedTo.isEmpty() ? QString() : QStringLiteral("; printed to ") + m_lastPrintedTo;
  if (failure.isEmpty())
    ErrorChannel(FrontdeskError::ReportPrintedLate, QStringLiteral("PrintMissedReports"), what + where);
  else
    ErrorChannel(FrontdeskError::ReportPrintedLateAfterFailure, QStringLiteral("PrintMissedReports"),
                 what + QStringLiteral("; ") + failure + where);
}

void HomeMain::printAdjustment(int32_t adjustmentId, const char* procedure, bool tick, std::function<void()> then) {
  // Dropped after the print: a stop between the two leaves the print noted as begun, and the next start
  // looks for it where it went before it prints it again; the other order could lose it. One found
  // there was not printed now.
  auto dropOwed = [this, adjustmentId, then = std::move(then)](bool found) {
    PrintNotes(*m_objStrongbox->GetDBConnection()).printed(OwedPrint::Adjustment, {adjustmentId});
    if (then && !found) then();
  };
  std::optional<OwedReport> report;
  if (m_config->AutoPrintAdjustors()) report = OwedReport{OwedPrint::Adjustment, adjustmentId, globals::AdjustorReport};
  if (!report && !tick) return dropOwed(false);
  handOverPrint(procedure, report, tick, std::move(dropOwed));
}

void HomeMain::printSample(const globals::typeSampleInfo& sample, const char* procedure, bool tick,
                           std::function<void(SamplePrint)> then) {
  const ConfigParameters& config = *m_config;
  std::optional<globals::enumReportName> report;
  if (config.AutoPrintPatients() && sample.enSampleType == globals::SAMPLE_PATIENT) {
    report = config.ZEPModeOn() ? globals::PatientZEP
             : config.ReportFormat() != 0 ? globals::PatientLong
                                          : globals::PatientShort;
  } else if (config.AutoPrintControls() && sample.enSampleType == globals::SAMPLE_CONTROL) {
    report = config.ZEPModeOn() ? globals::ControlZEP : globals::Control;
  } else if (config.AutoPrintVerifiers() && sample.enSampleType == globals::SAMPLE_VERIFIER) {
    report = config.ZEPModeOn() ? globals::VerifierZEP : globals::Verifier;
  }
  // A sample on the short patient page is noted when the report writer says its page was written
  // (noteSamplesPrinted); noting it as it joins would lose its report to a stop before the page.
  // One that cannot join it (no printer) keeps why, as a report of its own does.
  const bool onPage = report == globals::PatientShort || report == globals::PatientZEP;
  const int32_t id = sample.lSampleID;
  const SamplePrint outcome = onPage ? SamplePrint::OnPage : report ? SamplePrint::Printed : SamplePrint::NoneDue;
  auto noted = [this, id, outcome, then = std::move(then)](bool found) {
    if (PrintNotes::afterPrint(outcome == SamplePrint::OnPage, found, false) == PrintNotes::After::Printed) {
      // Noted after the print: a stop between the two leaves the print noted as begun, and the next
      // start looks for it where it went before it prints it again; the other order could lose it.
      PrintNotes(*m_objStrongbox->GetDBConnection()).printed(OwedPrint::Sample, {id});
    }
    // One found printed before a stop was not printed now.
    if (then && !found) then(outcome);
  };
  if (!report && !tick) return noted(false);
  handOverPrint(procedure, report ? std::optional<OwedReport>(OwedReport{OwedPrint::Sample, id, *report}) : std::nullopt, tick,
                std::move(noted));
}

void HomeMain::noteSamplesPrinted(const std::vector<int32_t>& sampleIds) {
  guard("noteSamplesPrinted", [&] {
    const auto db = m_objStrongbox->GetDBConnection();
    db->runAtomically([&] { PrintNotes(*db).printed(OwedPrint::Sample, sampleIds); });
  });
}

void HomeMain::adoptReportManager(std::shared_ptr<IHomeReportManager> report) {
  // The prints handed to the manager in use end with it.
  m_printWorker->finish();
  if (m_report) {
    m_report->SetSamplesWritten({});
    m_report->SetSamplesNotWritten({});
    m_report->SetPrintBeginning({});
  }
  m_report = std::move(report);
  if (!m_report) return;
  // Told where prints run: the notes are made on this thread.
  AutoPrintWorker* worker = m_printWorker.get();
  // Noted as begun before it goes out, where it goes; on a printer queue the job's number is noted as
  // soon as the queue gives it, before the document goes: the next start asks the queue for that job.
  m_report->SetPrintBeginning([this](globals::enumReportName report, const std::vector<int32_t>& keys,
                                     const reporting::PrintDestination& where, const QString& name, std::optional<int> queueJob) {
    noteBegun(report, keys, where, name, queueJob);
  });
  m_report->SetSamplesWritten([this, worker](globals::enumReportName, const std::vector<int32_t>& sampleIds) {
    noteOnPrintThread([&](platform::db::Connection& db) { PrintNotes(db).printed(OwedPrint::Sample, sampleIds); });
    worker->toOwner([this, sampleIds] { noteSamplesPrinted(sampleIds); });
  });
  // Still owed, they keep why their page failed: the next start says so when it prints them.
  m_report->SetSamplesNotWritten([this, worker](globals::enumReportName, const std::vector<int32_t>& sampleIds, const QString& why) {
    worker->toOwner([this, sampleIds, why] { notePrintFailure(OwedPrint::Sample, sampleIds, why); });
  });
}

int HomeMain::PrintMissedReports(const std::function<bool()>& stopAsked) {
  int printed = 0;
  PrintMissedReports(stopAsked, [&printed](int count) { printed = count; });
  // Their outcomes, and the count with them, come back once they ran (inline: already).
  m_printWorker->finish();
  return printed;
}

void HomeMain::PrintMissedReports(const std::function<bool()>& stopAsked, std::function<void(int)> printed) {
  const auto stop = [&] { return stopAsked && stopAsked(); };
  const auto late = std::make_shared<LatePrints>();
  m_printRetry.beginRound();
  m_earlierRunsPrintedLate = printed;
  printed = [this, printed = std::move(printed)](int count) {
    m_printRetry.endRound();
    if (printed) printed(count);
  };
  // Handed over, never waited for here: the thread that calls this answers the analyser.
  guard("PrintMissedReports", [&] {
    if (!m_report) objectNotSet("g_objHCReport");
    handOverMissedSamples(stop, late);
    handOverMissedAdjustments(stop, late);
  });
  endMissedReports(late, std::move(printed));
}

void HomeMain::handOverMissedSamples(const std::function<bool()>& stopAsked, const std::shared_ptr<LatePrints>& late,
                                     const std::optional<std::set<int32_t>>& only) {
  PrintNotes notes(*m_objStrongbox->GetDBConnection());
  const std::vector<PrintNotes::OwedSample> missed = only ? notes.owedSamples(*only) : notes.owedSamples();
  for (const auto& owed : missed) {
    if (stopAsked()) break;
    if (!only) m_owedAtStart.insert({OwedPrint::Sample, owed.sample.lSampleID});
    // One sample's failure (a printer error) is logged and leaves it for the next start; the rest go on.
    guard("PrintMissedReports", [&] {
      const globals::typeSampleInfo& sample = owed.sample;
      printSample(sample, "PrintMissedReports", false, [this, late, sample, earlierFailure = owed.earlierFailure](SamplePrint outcome) {
        switch (outcome) {
          case SamplePrint::Printed: printedLate(*late, sample, earlierFailure); break;
          case SamplePrint::OnPage: late->onPage.emplace_back(sample, earlierFailure); break;
          case SamplePrint::NoneDue: break;
        }
      });
    });
  }
}

void HomeMain::handOverMissedAdjustments(const std::function<bool()>& stopAsked, const std::shared_ptr<LatePrints>& late,
                                         const std::optional<std::set<int32_t>>& only) {
  for (const PrintNotes::OwedAdjustment& owed : PrintNotes(*m_objStrongbox->GetDBConnection()).owedAdjustments()) {
    if (only && !only->count(owed.adjustmentId)) continue;
    if (stopAsked()) break;
    if (!only) m_owedAtStart.insert({OwedPrint::Adjustment, owed.adjustmentId});
    guard("PrintMissedReports", [&] {
      const int32_t adjustment = owed.adjustmentId;
      const bool reported = m_config->AutoPrintAdjustors();
      printAdjustment(adjustment, "PrintMissedReports", false, [this, late, reported, adjustment, earlierFailure = owed.earlierFailure] {
        if (!reported) return;
        ++late->printed;
        if (m_owedAtStart.erase({OwedPrint::Adjustment, adjustment}) > 0) ++late->ofEarlierRuns;
        publishPrintedLate(QStringLiteral("adjustment %1").arg(adjustment), earlierFailure);
      });
    });
  }
}

void HomeMain::printAgainOnceThePlaceTakesJobs() {
  if (!m_report || m_bTerminated || !m_printRetry.askThePlace()) return;
  // Asked where prints run, after the prints handed over before: the printer service may hold the
  // question for its whole wait, and a report that went through there has answered it already.
  AutoPrintWorker* worker = m_printWorker.get();
  worker->post([this, worker] {
    const bool takesJobs = OwedPrintRetry::placeTakesJobs();
    worker->toOwner([this, takesJobs] {
      if (m_bTerminated) return m_printRetry.endRound();
      const std::vector<OwedPrintRetry::Key> again = m_printRetry.placeAnswered(takesJobs);
      if (again.empty()) return;
      std::set<int32_t> samples, adjustments;
      for (const auto& [owed, key] : again) (owed == OwedPrint::Adjustment ? adjustments : samples).insert(key);
      const auto late = std::make_shared<LatePrints>();
      const auto never = [] { return false; };
      guard("PrintMissedReports", [&] {
        if (!samples.empty()) handOverMissedSamples(never, late, samples);
        if (!adjustments.empty()) handOverMissedAdjustments(never, late, adjustments);
      });
      // The reports of earlier runs among them are said apart, as the start's are: not this run's.
      endMissedReports(late, [this, late](int) {
        m_printRetry.endRound();
        if (late->ofEarlierRuns > 0 && m_earlierRunsPrintedLate) m_earlierRunsPrintedLate(late->ofEarlierRuns);
      });
    });
  });
}

void HomeMain::printedLate(LatePrints& late, const globals::typeSampleInfo& sample, const QVariant& earlierFailure) {
  ++late.printed;
  if (m_owedAtStart.erase({OwedPrint::Sample, sample.lSampleID}) > 0) ++late.ofEarlierRuns;
  const QString what = QStringLiteral("sample %1, accession %2").arg(sample.lSampleID).arg(sample.sAccessionNum);
  if (late.closedByNewRun && earlierFailure.isNull())
    ErrorChannel(FrontdeskError::InterruptedSampleReportPrinted, QStringLiteral("PrintMissedReports"),
                 what + QStringLiteral(": the analyser began a new run while the sample was in process; it was closed "
                                       "and its report printed with what it holds") +
                     (m_lastPrintedTo.isEmpty() ? QString() : QStringLiteral("; printed to ") + m_lastPrintedTo));
  else
    publishPrintedLate(what, earlierFailure);
}

void HomeMain::endMissedReports(const std::shared_ptr<LatePrints>& late, std::function<void(int)> printed) {
  // Each step below runs after the outcomes of everything handed over before it, in order.
  AutoPrintWorker* worker = m_printWorker.get();
  const auto afterWhatIsHandedOver = [worker](std::function<void()> step) {
    worker->post([worker, step = std::move(step)] { worker->toOwner(step); });
  };
  afterWhatIsHandedOver([this, late, printed = std::move(printed), afterWhatIsHandedOver] {
    if (late->onPage.empty()) {
      if (printed) printed(late->printed);
      return;
    }
    // They have waited for their page already: it prints now, not when the run fills it.
    handOverReportCall("PrintMissedReports", [](IHomeReportManager& report) { report.FlushPatientBuffer(); });
    afterWhatIsHandedOver([this, late, printed] {
      for (const auto& joined : late->onPage) {
        guard("PrintMissedReports", [&] {
          if (PrintNotes(*m_objStrongbox->GetDBConnection()).samplePrinted(joined.first.lSampleID))
            printedLate(*late, joined.first, joined.second);
        });
      }
      if (printed) printed(late->printed);
    });
  });
}

// ---------------------------------------------------------------------------------------------
// Pass-through getters
// ---------------------------------------------------------------------------------------------

int32_t HomeMain::CurrentCPSCounts() {
  int32_t value = 0;
  guard("CurrentCPSCounts", [&] { value = m_objReckoner->CorrectedCPS(); });
  return value;
}

int32_t HomeMain::CurrentDecisionCount() {
  int32_t value = 0;
  guard("CurrentDecisionCount", [&] { value = m_objReckoner->CurrentDecisionCount(); });
  return value;
}

int32_t HomeMain::CurrentDarkCount() {
  int32_t value = 0;
  guard("CurrentDarkCount", [&] { value = m_objReckoner->CurrentDarkCount(); });
  return value;
}

globals::typeTubeInfo HomeMain::UpdateTubeInfo(int32_t lResultID) {
  globals::typeTubeInfo info;
  guard("UpdateTubeInfo", [&] { info = m_objReckoner->UpdateTubeInfo(lResultID); });
  return info;
}

globals::typeReagentSeverity HomeMain::ReagentSeverity(int32_t lKitID, bool& bComplete) {
  globals::typeReagentSeverity severity;
  try {
    severity = m_objReckoner->GetReagentSeverity(lKitID, bComplete);
  } catch (const platform::Error& e) {
    publishCaught("ReagentSeverity", e, QString::number(lKitID));
    return {};
  }
  return severity;
}

}  // namespace frontdesk
