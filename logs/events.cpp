#include "logs/events.h"

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/errortrail.h"
#include "platform/core/oledate.h"
#include "platform/core/settingsstore.h"
#include "platform/core/textserver.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/storedquery.h"

#include <limits>

namespace chronicler {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Events"));
using platform::VariantConvert;

QString path(const char* section, const char* key) {
  return platform::SettingsStore::value(QString::fromLatin1(section), QString::fromLatin1(key)).value_or(QString());
}

// a + b in 32-bit signed arithmetic; Overflow (6) outside it.
int32_t checkedAdd(int32_t a, int32_t b) {
  int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw platform::Error::runtime(platform::RuntimeError::Overflow);
  return sum;
}

// The number the list shows for a logged number (never overflows: a negative number less the
// negative base stays within 32 bits).
int32_t shownNumber(int32_t logged) { return logged < 0 ? logged - Events::kEventNumberBase : logged; }
}  // namespace

Events::Events() {
  FormatSettings(path("PATHS", "PATH_TO_MAINDB"));
  GetSessionStart(path("PATHS", "PATH_TO_ERRORSDB"));
  BuildErrorStringsRS(path("Paths", "PATH_TO_LANGDB"));
}

Events::~Events() = default;

void Events::FormatSettings(const QString& mainPath) {
  kTrail.plain("FormatSettings", [&] {
    auto connection = platform::db::Connection::open(mainPath);
    platform::db::Recordset rs(connection);
    rs.Open(QStringLiteral("SELECT IC_DateFormat, IC_TimeFormat, IC_Language FROM VarenluxConfiguration"),
            platform::db::CursorType::ForwardOnly);
    if (!rs.IsEOF()) {
      m_dateFormat = VariantConvert::toLong(rs.value(0));
      m_timeFormat = VariantConvert::toLong(rs.value(1));
      m_language = VariantConvert::toLong(rs.value(2));
    }
    rs.Close();
  });
}

void Events::GetSessionStart(const QString& errorsPath) {
  kTrail.plain("GetSessionStart", [&] {
    auto rs = platform::db::StoredQuery::open(platform::db::Connection::open(errorsPath), QStringLiteral("qrySessionStart"));
    const QVariant start = rs->IsEOF() ? VariantConvert::null() : rs->value(0);
    m_sessionStart = VariantConvert::isNull(start) ? platform::Clock::now() : VariantConvert::toDouble(start);
    rs->Close();
  });
}

void Events::BuildErrorStringsRS(const QString& languagesPath) {
  kTrail.plain("BuildErrorStringsRS", [&] {
    auto connection = platform::db::Connection::open(languagesPath);
    platform::db::Recordset rs(connection);
    rs.Open(QStringLiteral("SELECT * FROM Errors"), platform::db::CursorType::ForwardOnly);
    const int columns = rs.fieldCount();
    QHash<int32_t, std::vector<QVariant>> texts;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const int32_t id = VariantConvert::toLong(rs.value(0));
      if (texts.contains(id)) continue;  // the first row of an ID is the one a search finds
      std::vector<QVariant> row;
      for (int column = 2; column < columns; ++column) row.push_back(rs.value(column));
      texts.insert(id, std::move(row));
    }
    m_errorTexts = std::move(texts);
  });
}

void Events::Init(std::shared_ptr<platform::TextServer> objString) {
  kTrail.plain("Init", [&] { m_textServer = std::move(objString); });
}

QString Events::queryFor(int32_t enSeverityLevel, bool bDetail) {
  switch (enSeverityLevel) {
    case ALL_EVENTS: return bDetail ? QStringLiteral("qryAllDetailed") : QStringLiteral("qryAllNormal");
    case WARNINGS_ONLY: return QStringLiteral("qryWarningsOnly");
    case ERRORS_ONLY: return QStringLiteral("qryErrorsOnly");
    case SEVERE_ONLY: return QStringLiteral("qrySevereOnly");
    default: return QStringLiteral("qryAllNormal");
  }
}

namespace {
// "Information"
constexpr int32_t kNoticeText = 346;
}  // namespace

QString Events::FormatSeverityLevel(uint8_t level) const {
  return kTrail.plain("FormatSeverityLevel", [&] {
    switch (level) {
      case 1:
      case 11: return m_textServer->GetText(1251);
      case 2:
      case 12: return m_textServer->GetText(216);
      case 3:
      case 13: return m_textServer->GetText(1250);
      // A notice (a cup loaded, a report printed) is logged without a severity; the list and the printed
      // log still say what it is rather than leave the column blank.
      case 0:
      case 10: return m_textServer->GetText(kNoticeText);
      default: return QString();
    }
  });
}

QString Events::MessageText(int32_t eventNumber) const {
  const auto found = m_errorTexts.constFind(eventNumber);
  if (found == m_errorTexts.constEnd()) return m_textServer->GetText(1253);
  const std::vector<QVariant>& texts = *found;
  if (m_language < 0 || static_cast<size_t>(m_language) >= texts.size())
    throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange);
  const QVariant& text = VariantConvert::isNull(texts[m_language]) ? texts[0] : texts[m_language];
  if (VariantConvert::isNull(text)) throw platform::Error::runtime(platform::RuntimeError::InvalidUseOfNull);
  return VariantConvert::toText(text);
}

QVariantList Events::GetData(double dtStartDate, double dtEndDate, int32_t lStartRange, int32_t lEndRange,
                             int32_t enSeverityLevel, bool bDetail) {
  return kTrail.plain("GetData", [&] {
    // The shown range, and a range of logged numbers that holds every event showing a number in it:
    // object errors from the start's logged number, plain numbers up to the end. The rows read are
    // then kept by the number they show, so the list holds exactly the events of the range.
    const bool allNumbers = lStartRange == 0 && lEndRange <= 0;
    const int32_t loggedStart = checkedAdd(checkedAdd(lStartRange, static_cast<int32_t>(0x80040000u)), 512);
    int32_t loggedLow = allNumbers ? std::numeric_limits<int32_t>::min() : loggedStart;
    int32_t loggedHigh = std::numeric_limits<int32_t>::max();
    if (lEndRange > 0) {
      checkedAdd(checkedAdd(lEndRange, static_cast<int32_t>(0x80040000u)), 512);
      loggedHigh = lEndRange;
    }
    const int32_t shownHigh = lEndRange > 0 ? lEndRange : std::numeric_limits<int32_t>::max();

    QVariantList collection;
    auto connection = platform::db::Connection::open(path("PATHS", "PATH_TO_ERRORSDB"));
    if (!m_textServer) m_textServer = std::make_shared<platform::TextServer>(m_language);
    auto rs = platform::db::StoredQuery::open(
        connection, queryFor(enSeverityLevel, bDetail),
        {loggedLow, loggedHigh, dtStartDate, platform::OleDate::endOfSecond(dtEndDate)},
        platform::db::CursorType::ForwardOnly);
    const int numberColumn = rs->fieldIndex(QStringLiteral("Number"));
    const int dateColumn = rs->fieldIndex(QStringLiteral("DateAndTime"));
    const int severityColumn = rs->fieldIndex(QStringLiteral("SeverityLevel"));
    const int textColumn = rs->fieldIndex(QStringLiteral("AdditionalString"));
    for (; !rs->IsEOF(); rs->MoveNext()) {
      const int32_t logged = VariantConvert::toLong(rs->value(numberColumn));
      const int32_t shown = shownNumber(logged);
      if (!allNumbers && (shown < lStartRange || shown > shownHigh)) continue;
      docuforge::udtEventLog record;
      record.lEventNumber = shown;
      const QString message = logged < 0 ? MessageText(shown) : m_textServer->GetText(1254);
      const QVariant when = rs->value(dateColumn);
      record.sDate = platform::ValueFormatter::FormatDate(when, 1, m_dateFormat);
      record.sTime = platform::ValueFormatter::FormatTime(when, m_timeFormat);
      record.sSeverityLevel = FormatSeverityLevel(VariantConvert::toByte(rs->value(severityColumn)));
      const QString additional = VariantConvert::isNull(rs->value(textColumn)) ? QString() : VariantConvert::toText(rs->value(textColumn));
      record.sEventMessage = additional.isEmpty() ? message : message + QStringLiteral(": ") + additional;
      collection.push_back(QVariant::fromValue(record));
    }
    return collection;
  });
}

}  // namespace chronicler
