#pragma once
// The two message lists of the QC rules report: in words, which QC rules a run failed and which could
// not be evaluated. Built from the run's evaluation rows (qryQCRunMessages, one row per control level)
// before the report runs: first the across-level messages of the first row, then each row's
// within-level messages in column order. A rule with the plain failed status (2) gives no message.
#include <QStringList>
#include <cstdint>

namespace platform {
class TextServer;
}
namespace reporting {
class DataTable;
}

namespace docuforge {

class QCMessageLists {
 public:
  explicit QCMessageLists(const platform::TextServer& texts) : m_texts(texts) {}

  // Builds both lists anew from the rows; raises 0x80047A45 under the failing procedure's name (a Null
  // control name or level fails the row).
  void build(reporting::DataTable& rows);
  const QStringList& failedMessages() const { return m_colFailedMessages; }
  const QStringList& notEvaluatedMessages() const { return m_colNotEvalMessages; }
  void clear();

 private:
  void AcrossQCCheck(const reporting::DataTable& row);
  void WithinQCCheck(const reporting::DataTable& row);
  void AddAcrossMessage(int32_t status, const QString& rule);
  void AddWithinMessage(int32_t status, const QString& rule, const QString& control, const QString& level);
  QString T(int32_t number) const;

  const platform::TextServer& m_texts;
  QStringList m_colFailedMessages;
  QStringList m_colNotEvalMessages;
};

}  // namespace docuforge
