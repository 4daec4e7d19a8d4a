#include "lis/manager/storedorders.h"

#include "globals/varenluxglobals.h"
#include "lis/manager/resultbooking.h"
#include "lis/manager/samepatient.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QList>

namespace hostlink {

namespace {

constexpr int16_t kPatientKind = 1;

// The order's patient as bound: ?4 id, ?5 last name, ?6 first name.
const SamePatient::Columns kOrderPatient{QStringLiteral("?4"), QStringLiteral("?5"), QStringLiteral("?6")};

// The order rows (alias o) of the order's accession (?1), test (?2), kind (?3) and patient.
QString sameOrder() {
  return QStringLiteral("o.LISTst_AccessionNum = ?1 AND o.LISTst_TestName = ?2 AND o.LISTst_SampleType = ?3 AND %1")
      .arg(SamePatient::sql({QStringLiteral("o.LISTst_PatientID"), QStringLiteral("o.LISTst_LastName"),
                             QStringLiteral("o.LISTst_FirstName")},
                            kOrderPatient));
}

// Columns of a sample s: how many results it has, and how many of them the LIS acknowledged.
QString resultCounts() {
  return QStringLiteral("(SELECT COUNT(*) FROM Results WHERE Res_SamplesID = s.Sam_ID), (SELECT COUNT(*) FROM Results "
                        "WHERE Res_SamplesID = s.Sam_ID AND NOT %1)")
      .arg(QLatin1String(ResultBooking::kUnacknowledged));
}

// The sample a cancellation came too late for, from cup, status and resultCounts().
StoredOrders::Cancelled::Sample tooLateSample(const platform::db::Statement& row) {
  return {row.value(0).toInt(), row.value(1).toInt(), row.value(2).toInt(), row.value(3).toInt()};
}

// The order's key as bound by every query here, then what a query binds of its own.
QVariantList bound(const OrderKey& order, const QVariantList& more = {}) {
  QVariantList values{order.accession, order.test, int(order.sampleKind), order.patientId, order.lastName, order.firstName};
  values.append(more);
  return values;
}

struct SampleLink {
  const char* table;
  const char* sampleKey;
};

// The link table that makes a sample of the kind (enumSampleType order).
SampleLink linkOf(int16_t kind) {
  switch (kind) {
    case 2: return {"ControlLevelSamples", "CLS_SamplesID"};
    case 3: return {"AdjustorSamples", "AS_SamplesID"};
    case 4: return {"VerifierSamples", "VS_SamplesID"};
    default: return {"PatientSamples", "PS_SamplesID"};
  }
}

// The samples (alias s, with their link row l) of the order's accession, kind and, for a patient, patient.
QString samplesOfOrder(int16_t kind) {
  const SampleLink link = linkOf(kind);
  const QString patient =
      kind == kPatientKind
          ? QStringLiteral(" AND ") + SamePatient::sql({QStringLiteral("l.PS_Identifier"), QStringLiteral("l.PS_LName"),
                                                       QStringLiteral("l.PS_FName")},
                                                      kOrderPatient)
          : QString();
  return QStringLiteral("Samples AS s JOIN %1 AS l ON l.%2 = s.Sam_ID WHERE s.Sam_AccessionNum = ?1 AND s.Sam_Type = ?3%3")
      .arg(QLatin1String(link.table), QLatin1String(link.sampleKey), patient);
}

}  // namespace

StoredOrders::Copy StoredOrders::copyOf(const OrderKey& order, qint64 lastRowBeforeMessage) const {
  // The newest such row tells: one of this message, else whether any is still open.
  const QVariant found = m_db->scalar(
      globals::withFinishedStatus(QStringLiteral("SELECT MAX(CASE WHEN o.LISTst_ID > ?8 THEN 3 WHEN o.LISTst_ResultsID = 0 OR r.Res_Status < {{Finished}} "
                     "THEN 2 ELSE 1 END) FROM LISTests AS o LEFT JOIN Results AS r ON r.Res_ID = o.LISTst_ResultsID "
                     "WHERE %1 AND (COALESCE(o.LISTst_OrderDate, '') = ?7 OR (o.LISTst_ID <= ?8 AND "
                     "(o.LISTst_ResultsID = 0 OR r.Res_Status < {{Finished}})))"))
          .arg(sameOrder()),
      bound(order, {order.requested, lastRowBeforeMessage}));
  if (found.isNull()) return Copy::None;
  switch (found.toInt()) {
    case 3: return Copy::InThisMessage;
    case 2: return Copy::Open;
    default: return Copy::Answered;
  }
}

QString StoredOrders::otherPatient(const OrderKey& order) const {
  if (order.sampleKind != kPatientKind) return {};
  // Order rows first, oldest first, then samples (a sample made by hand has no order row).
  platform::db::Statement stored(
      m_db->handle(),
      QStringLiteral(
          "SELECT id, last, first FROM ("
          "SELECT 1 AS source, LISTst_ID AS k, LISTst_PatientID AS id, LISTst_LastName AS last, LISTst_FirstName AS first "
          "FROM LISTests WHERE LISTst_AccessionNum = ?1 AND LISTst_SampleType = 1 "
          "UNION ALL SELECT 2, s.Sam_ID, p.PS_Identifier, p.PS_LName, p.PS_FName FROM Samples AS s JOIN PatientSamples AS p "
          "ON p.PS_SamplesID = s.Sam_ID WHERE s.Sam_AccessionNum = ?1 AND s.Sam_Type = 1) "
          "WHERE %1 ORDER BY source, k LIMIT 1")
          .arg(SamePatient::otherSql({QStringLiteral("id"), QStringLiteral("last"), QStringLiteral("first")}, kOrderPatient)));
  stored.bindAll(bound(order));
  if (!stored.step()) return {};
  return QStringLiteral("%1 (%2,%3)").arg(stored.value(0).toString(), stored.value(1).toString(), stored.value(2).toString());
}

QString StoredOrders::takePriority(const OrderKey& order, const QString& priority) {
  QString before;
  m_db->runAtomically([&] {
    before.clear();
    const QVariant stored = m_db->scalar(
        QStringLiteral("SELECT o.LISTst_Priority FROM LISTests AS o WHERE %1 AND o.LISTst_ResultsID = 0 AND "
                       "COALESCE(o.LISTst_Priority, '') <> ?7 ORDER BY o.LISTst_ID LIMIT 1")
            .arg(sameOrder()),
        bound(order, {priority}));
    if (stored.isNull()) return;
    before = stored.toString();
    if (before.isEmpty()) before = QStringLiteral("(none)");
    m_db->Execute(QStringLiteral("UPDATE LISTests SET LISTst_Priority = ?7 WHERE LISTst_ID IN (SELECT o.LISTst_ID FROM "
                                 "LISTests AS o WHERE %1 AND o.LISTst_ResultsID = 0)")
                      .arg(sameOrder()),
                  bound(order, {priority}));
  });
  return before;
}

StoredOrders::Cancelled StoredOrders::cancel(const OrderKey& order) {
  static_assert(globals::STATUS_PENDING == 0, "a sample waits at 0");
  Cancelled done;
  const SampleLink link = linkOf(order.sampleKind);
  m_db->runAtomically([&] {
    done = {};
    const QVariant rows =
        m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM LISTests AS o WHERE %1").arg(sameOrder()), bound(order));
    if (rows.toInt() == 0) return;
    // A sample of the order not finished that the lab has given a cup, that is under way or has a result
    // in hand may measure the order: it stays, and so does the order, so that its result is linked and sent.
    {
      platform::db::Statement measuring(
          m_db->handle(),
          globals::withFinishedStatus(QStringLiteral("SELECT s.Sam_CupNum, s.Sam_Status, %2 "
                         "FROM %1 AND s.Sam_Status < {{Finished}} AND (s.Sam_CupNum <> 0 OR s.Sam_Status <> 0 OR EXISTS (SELECT 1 "
                         "FROM Results WHERE Res_SamplesID = s.Sam_ID)) ORDER BY s.Sam_ID LIMIT 1"))
              .arg(samplesOfOrder(order.sampleKind), resultCounts()));
      measuring.bindAll(bound(order));
      if (measuring.step()) {
        done.tooLate = tooLateSample(measuring);
        return;
      }
    }
    done.orders = m_db->Execute(
        QStringLiteral("DELETE FROM LISTests WHERE LISTst_ID IN (SELECT o.LISTst_ID FROM LISTests AS o WHERE %1 AND "
                       "o.LISTst_ResultsID = 0)")
            .arg(sameOrder()),
        bound(order));
    if (done.orders == 0) {
      // Every row of the order has its result: measured, too late as well.
      platform::db::Statement answered(
          m_db->handle(),
          QStringLiteral("SELECT s.Sam_CupNum, s.Sam_Status, %2 "
                         "FROM LISTests AS o JOIN Results AS r ON r.Res_ID = o.LISTst_ResultsID JOIN Samples AS s ON "
                         "s.Sam_ID = r.Res_SamplesID WHERE %1 ORDER BY o.LISTst_ID DESC LIMIT 1")
              .arg(sameOrder(), resultCounts()));
      answered.bindAll(bound(order));
      if (answered.step())
        done.tooLate = tooLateSample(answered);
      return;
    }
    // Waiting (status 0), never measured, nothing built on it, and no open order of its own left.
    QList<qint64> samples;
    {
      platform::db::Statement waiting(
          m_db->handle(),
          QStringLiteral("SELECT s.Sam_ID FROM %1 AND s.Sam_Status = 0 AND s.Sam_CupNum = 0 "
                         "AND NOT EXISTS (SELECT 1 FROM Results WHERE Res_SamplesID = s.Sam_ID) "
                         "AND NOT EXISTS (SELECT 1 FROM Samples AS f WHERE f.Sam_LinkToSampleID = s.Sam_ID) "
                         "AND NOT EXISTS (SELECT 1 FROM LISTests AS o WHERE o.LISTst_AccessionNum = ?1 AND "
                         "o.LISTst_SampleType = ?3 AND o.LISTst_ResultsID = 0 AND %2)")
              .arg(samplesOfOrder(order.sampleKind),
                   SamePatient::sql({QStringLiteral("o.LISTst_PatientID"), QStringLiteral("o.LISTst_LastName"),
                                     QStringLiteral("o.LISTst_FirstName")},
                                    kOrderPatient)));
      waiting.bindAll(bound(order));
      while (waiting.step()) samples << waiting.value(0).toLongLong();
    }
    for (const qint64 sample : samples) {
      m_db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(link.table), QLatin1String(link.sampleKey)),
                    {sample});
      m_db->Execute(QStringLiteral("DELETE FROM Samples WHERE Sam_ID = ?"), {sample});
    }
    done.samples = static_cast<int>(samples.size());
  });
  return done;
}

std::optional<int> StoredOrders::openSampleStatus(const OrderKey& order) const {
  const QVariant status = m_db->scalar(
      globals::withFinishedStatus(QStringLiteral("SELECT MIN(s.Sam_Status) FROM %1 AND s.Sam_Status < {{Finished}}")).arg(samplesOfOrder(order.sampleKind)),
      bound(order));
  if (status.isNull()) return std::nullopt;
  return status.toInt();
}

}  // namespace hostlink
