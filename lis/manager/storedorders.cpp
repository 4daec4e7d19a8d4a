#include "lis/manager/storedorders.h"

#include "globals/varenluxglobals.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QList>

namespace hostlink {

namespace {

constexpr int16_t kPatientKind = 1;

// The order rows of the order's accession, test, kind and patient.
const QString kSameOrder = QStringLiteral(
    "o.LISTst_AccessionNum = ?1 AND o.LISTst_TestName = ?2 AND o.LISTst_SampleType = ?3 AND o.LISTst_PatientID = ?4");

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

}  // namespace

StoredOrders::Copy StoredOrders::copyOf(const OrderKey& order, qint64 lastRowBeforeMessage) const {
  static_assert(globals::STATUS_FINISHED == 20, "an order is open until its result has ended");
  // The newest such row tells: one of this message, else whether any is still open.
  const QVariant found = m_db->scalar(
      QStringLiteral("SELECT MAX(CASE WHEN o.LISTst_ID > ?6 THEN 3 WHEN o.LISTst_ResultsID = 0 OR r.Res_Status < 20 "
                     "THEN 2 ELSE 1 END) FROM LISTests AS o LEFT JOIN Results AS r ON r.Res_ID = o.LISTst_ResultsID "
                     "WHERE %1 AND (COALESCE(o.LISTst_OrderDate, '') = ?5 OR (o.LISTst_ID <= ?6 AND "
                     "(o.LISTst_ResultsID = 0 OR r.Res_Status < 20)))")
          .arg(kSameOrder),
      {order.accession, order.test, int(order.sampleKind), order.patientId, order.requested, lastRowBeforeMessage});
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
          "WHERE (TRIM(COALESCE(id, '')) <> '' AND TRIM(id) <> ?2 COLLATE NOCASE) "
          "OR (TRIM(COALESCE(last, '')) <> '' AND TRIM(last) <> ?3 COLLATE NOCASE) "
          "OR (TRIM(COALESCE(first, '')) <> '' AND TRIM(first) <> ?4 COLLATE NOCASE) "
          "ORDER BY source, k LIMIT 1"));
  stored.bindAll({order.accession, order.patientId.trimmed(), order.lastName.trimmed(), order.firstName.trimmed()});
  if (!stored.step()) return {};
  return QStringLiteral("%1 (%2,%3)").arg(stored.value(0).toString(), stored.value(1).toString(), stored.value(2).toString());
}

StoredOrders::Cancelled StoredOrders::cancel(const OrderKey& order) {
  Cancelled done;
  const SampleLink link = linkOf(order.sampleKind);
  const QString patientOfSample =
      order.sampleKind == kPatientKind ? QStringLiteral(" AND l.PS_Identifier = ?4") : QString();
  m_db->runAtomically([&] {
    done = {};
    const QVariantList key{order.accession, order.test, int(order.sampleKind), order.patientId};
    done.orders = m_db->Execute(
        QStringLiteral("DELETE FROM LISTests WHERE LISTst_ID IN (SELECT o.LISTst_ID FROM LISTests AS o WHERE %1 AND "
                       "o.LISTst_ResultsID = 0)")
            .arg(kSameOrder),
        key);
    if (done.orders == 0) return;
    // Waiting (status 0), never measured, nothing built on it, and no open order of its own left.
    QList<qint64> samples;
    {
      platform::db::Statement waiting(
          m_db->handle(),
          QStringLiteral("SELECT s.Sam_ID FROM Samples AS s JOIN %1 AS l ON l.%2 = s.Sam_ID WHERE s.Sam_AccessionNum = ?1 "
                         "AND s.Sam_Type = ?3 AND s.Sam_Status = 0%3 "
                         "AND NOT EXISTS (SELECT 1 FROM Results WHERE Res_SamplesID = s.Sam_ID) "
                         "AND NOT EXISTS (SELECT 1 FROM Samples AS f WHERE f.Sam_LinkToSampleID = s.Sam_ID) "
                         "AND NOT EXISTS (SELECT 1 FROM LISTests AS o WHERE o.LISTst_AccessionNum = ?1 AND "
                         "o.LISTst_SampleType = ?3 AND o.LISTst_PatientID = ?4 AND o.LISTst_ResultsID = 0)")
              .arg(QLatin1String(link.table), QLatin1String(link.sampleKey), patientOfSample));
      waiting.bindAll({order.accession, QVariant(), int(order.sampleKind), order.patientId});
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

}  // namespace hostlink
