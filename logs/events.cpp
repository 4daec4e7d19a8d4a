/*
 * Reads the event log for the event list and its print. The constructor loads date, time and
 * language settings from the main database, the session start from the errors database and the
 * message texts from the languages database. GetData reads every matching row at once.
 * LoadCollection instead captures only the matching rows' keys, which GetRows, GetAll and GetPart
 * later read back one row each. Both paths build their condition with whereOf and format rows with
 * displayRow, which uses the text server set by Init or made by ensureTextServer.
 */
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
#include "platform/db/statement.h"
#include "platform/db/storedquery.h"

#include <algorithm>
#include <limits>

namespace chronicler {

namespace {
const platform::ErrorTrail kTrail(QStringLiteral("Events"));
using platform::VariantConvert;

QString path(const char* section, const char* key) {
  // A missing setting gives an empty path.
  return platform::SettingsStore::value(QString::fromLatin1(section), QString::fromLatin1(key)).value_or(QString());
}

// a + b in 32-bit signed arithmetic; Overflow (6) outside it.
int32_t checkedAdd(int32_t a, int32_t b) {
  int32_t sum = 0;
  // An out-of-range sum throws Overflow instead of wrapping around.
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
    // With no configuration row, the formats and language keep the values they already had.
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
    // With no row or a Null value, the session start is the current time.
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
      // Texts start at column 2, so position n of the stored row is column n + 2. Language 1 reads
      // column 3, and language 0 reads column 2.
      for (int column = 2; column < columns; ++column) row.push_back(rs.value(column));
      texts.insert(id, std::move(row));
    }
    m_errorTexts = std::move(texts);
  });
}

void Events::Init(std::shared_ptr<platform::TextServer> objString) {
  // Replaces any text server set before.
  kTrail.plain("Init", [&] { m_textServer = std::move(objString); });
}

QString Events::severityCondition(int32_t enSeverityLevel, bool bDetail) {
  // Detail rows (11 to 13) are the detailed view's only, whatever the severity chosen.
  switch (enSeverityLevel) {
    case WARNINGS_ONLY: return bDetail ? QStringLiteral("SeverityLevel IN (1, 11)") : QStringLiteral("SeverityLevel = 1");
    case ERRORS_ONLY: return bDetail ? QStringLiteral("SeverityLevel IN (2, 12)") : QStringLiteral("SeverityLevel = 2");
    case SEVERE_ONLY: return bDetail ? QStringLiteral("SeverityLevel IN (3, 13)") : QStringLiteral("SeverityLevel = 3");
    // "1" matches every row, so the detailed view of all events includes every level.
    case ALL_EVENTS: return bDetail ? QStringLiteral("1") : QStringLiteral("SeverityLevel < 10");
    // An unknown severity gets the same condition as all events outside the detailed view.
    default: return QStringLiteral("SeverityLevel < 10");
  }
}

QString Events::FormatSeverityLevel(uint8_t level) const {
  return kTrail.plain("FormatSeverityLevel", [&] {
    switch (level) {
      case 1:
      case 11: return m_textServer->GetText(1251);
      case 2:
      case 12: return m_textServer->GetText(216);
      case 3:
      case 13: return m_textServer->GetText(1250);
      // A notice (a cup loaded, a report printed, levels 0 and 4 to 10) has no severity to show.
      default: return QString();
    }
  });
}

QString Events::MessageText(int32_t eventNumber) const {
  const auto found = m_errorTexts.constFind(eventNumber);
  // An event number with no stored texts shows text 1253 of the text server.
  if (found == m_errorTexts.constEnd()) return m_textServer->GetText(1253);
  const std::vector<QVariant>& texts = *found;
  // A language beyond the stored columns throws SubscriptOutOfRange rather than reading past the
  // row.
  if (m_language < 0 || static_cast<size_t>(m_language) >= texts.size())
    throw platform::Error::runtime(platform::RuntimeError::SubscriptOutOfRange);
  // A Null text for the chosen language falls back to the first text column. If that is Null as
  // well, InvalidUseOfNull is thrown.
  const QVariant& text = VariantConvert::isNull(texts[m_language]) ? texts[0] : texts[m_language];
  if (VariantConvert::isNull(text)) throw platform::Error::runtime(platform::RuntimeError::InvalidUseOfNull);
  return VariantConvert::toText(text);
}

QString Events::whereOf(const Selection& selection, QVariantList& values) {
  // The shown range, and a range of logged numbers that holds every event showing a number in it:
  // object errors from the start's logged number, plain numbers up to the end; the rows are then
  // kept by the number they show, so the list holds exactly the events of the range.
  const bool allNumbers = selection.lStartRange == 0 && selection.lEndRange <= 0;
  // The start's logged form is built in two checked additions, so a start that would leave 32 bits
  // throws Overflow.
  const int32_t loggedStart = checkedAdd(checkedAdd(selection.lStartRange, static_cast<int32_t>(0x80040000u)), 512);
  const int32_t loggedLow = allNumbers ? std::numeric_limits<int32_t>::min() : loggedStart;
  int32_t loggedHigh = std::numeric_limits<int32_t>::max();
  if (selection.lEndRange > 0) {
    // The end is put through the same checked additions only so that it can throw. The upper bound
    // stays the end itself, because every negative logged number already lies below a positive
    // end.
    checkedAdd(checkedAdd(selection.lEndRange, static_cast<int32_t>(0x80040000u)), 512);
    loggedHigh = selection.lEndRange;
  }
  // The values follow the placeholders in order: the two dates, then the logged bounds.
  values << selection.dtStartDate << platform::OleDate::endOfSecond(selection.dtEndDate) << loggedLow << loggedHigh;
  // The day's rows are found through the time index: the number's index (unary +) would walk every
  // row of the log when all numbers are asked for.
  QString where = QStringLiteral("DateAndTime BETWEEN ? AND ? AND +Number BETWEEN ? AND ? AND ") +
                  severityCondition(selection.enSeverityLevel, selection.bDetail);
  // The filter on the shown number keeps exactly the range. With no positive end, its upper bound
  // is the largest 32-bit number.
  if (!allNumbers) {
    where += QStringLiteral(" AND (CASE WHEN Number < 0 THEN Number - ? ELSE Number END) BETWEEN ? AND ?");
    // Three more values for the three placeholders just added: the base, the start and the end.
    values << kEventNumberBase << selection.lStartRange
           << (selection.lEndRange > 0 ? selection.lEndRange : std::numeric_limits<int32_t>::max());
  }
  return where;
}

QString Events::rowsQuery(const Selection& selection, QVariantList& values) {
  // Ordering by rowid after the time gives events logged at the same moment a fixed order.
  return QStringLiteral("SELECT Number, DateAndTime, SeverityLevel, AdditionalString FROM ZEPErrors WHERE %1 "
                        "ORDER BY DateAndTime, rowid")
      .arg(whereOf(selection, values));
}

QString Events::keysQuery(const Selection& selection, QVariantList& values) {
  return QStringLiteral("SELECT rowid, DateAndTime, Number FROM ZEPErrors WHERE %1 ORDER BY DateAndTime, rowid")
      .arg(whereOf(selection, values));
}

QString Events::errorsPath() { return path("PATHS", "PATH_TO_ERRORSDB"); }

// Made with the loaded language only when Init was never called.
const std::shared_ptr<platform::TextServer>& Events::ensureTextServer() {
  if (!m_textServer) m_textServer = std::make_shared<platform::TextServer>(m_language);
  return m_textServer;
}

docuforge::udtEventLog Events::displayRow(const QVariant& number, const QVariant& when, const QVariant& level,
                                          const QVariant& additional) const {
  const int32_t logged = VariantConvert::toLong(number);
  const int32_t shown = shownNumber(logged);
  docuforge::udtEventLog record;
  record.lEventNumber = shown;
  // Only negative logged numbers have their own texts, looked up by the shown number. Every other
  // number shows text 1254.
  const QString message = logged < 0 ? MessageText(shown) : m_textServer->GetText(1254);
  record.sDate = platform::ValueFormatter::FormatDate(when, 1, m_dateFormat);
  record.sTime = platform::ValueFormatter::FormatTime(when, m_timeFormat);
  record.sSeverityLevel = FormatSeverityLevel(VariantConvert::toByte(level));
  const QString text = VariantConvert::isNull(additional) ? QString() : VariantConvert::toText(additional);
  // The additional string follows the message after ": " only when it is non-empty.
  record.sEventMessage = text.isEmpty() ? message : message + QStringLiteral(": ") + text;
  return record;
}

QVariantList Events::GetData(double dtStartDate, double dtEndDate, int32_t lStartRange, int32_t lEndRange,
                             int32_t enSeverityLevel, bool bDetail) {
  return kTrail.plain("GetData", [&] {
    QVariantList values;
    const QString sql = rowsQuery({dtStartDate, dtEndDate, lStartRange, lEndRange, enSeverityLevel, bDetail, false}, values);
    QVariantList collection;
    auto connection = platform::db::Connection::open(errorsPath());
    // Made before any row is formatted, since displayRow calls the text server directly.
    ensureTextServer();
    platform::db::Statement rows(connection->handle(), sql);
    rows.bindAll(values);
    while (rows.step())
      collection.push_back(QVariant::fromValue(displayRow(rows.value(0), rows.value(1), rows.value(2), rows.value(3))));
    return collection;
  });
}

EventCollection Events::LoadCollection(const QString& errorsPath, const Selection& selection) {
  return kTrail.plain("LoadCollection", [&] {
    QVariantList values;
    const QString sql = keysQuery(selection, values);
    auto connection = platform::db::Connection::open(errorsPath);
    platform::db::Statement rows(connection->handle(), sql);
    rows.bindAll(values);
    std::vector<EventCollection::Key> keys;
    std::vector<int32_t> shown;
    bool null = false;
    double rowid = 0;
    double when = 0;
    double number = 0;
    while (rows.step()) {
      // The selection compares both columns with numbers, so neither is Null or a text here.
      rows.numberValue(0, null, rowid);
      rows.numberValue(1, null, when);
      keys.push_back({static_cast<int64_t>(rowid), when});
      // Numbers are read only when the list sorts by them. Otherwise shown stays empty and the
      // collection keeps time order.
      if (selection.bSortByEventNum) {
        rows.numberValue(2, null, number);
        shown.push_back(shownNumber(static_cast<int32_t>(number)));
      }
    }
    return EventCollection(std::move(keys), shown);
  });
}

QVariantList Events::readKeys(std::span<const EventCollection::Key> keys, const QString& errorsPath) {
  QVariantList collection;
  // No keys means no connection is opened.
  if (keys.empty()) return collection;
  auto connection = platform::db::Connection::open(errorsPath);
  ensureTextServer();
  platform::db::Statement row(connection->handle(),
                              QStringLiteral("SELECT Number, DateAndTime, SeverityLevel, AdditionalString FROM ZEPErrors "
                                             "WHERE rowid = ?"));
  collection.reserve(static_cast<qsizetype>(keys.size()));
  for (const EventCollection::Key& key : keys) {
    row.bind(1, QVariant::fromValue(static_cast<qlonglong>(key.rowid)));
    // A key whose row is gone, or whose stored time no longer matches, is skipped, so fewer rows
    // than keys can come back.
    if (row.step()) {
      bool null = false;
      double when = 0;
      // The row number alone is not the row: a purge frees numbers that later rows take again.
      if (row.numberValue(1, null, when) && !null && when == key.when)
        collection.push_back(QVariant::fromValue(displayRow(row.value(0), row.value(1), row.value(2), row.value(3))));
    }
    // The statement is reset before the next key is bound, so one prepared statement serves every
    // key.
    row.reset();
  }
  return collection;
}

QVariantList Events::GetRows(const EventCollection& collection, int64_t firstRow, int32_t rows) {
  // A page is read in the list's order, by number when the list was loaded sorted that way.
  return kTrail.plain("GetRows", [&] { return readKeys(collection.listed(firstRow, rows), errorsPath()); });
}

// Uses the errors path from the settings.
QVariantList Events::GetAll(const EventCollection& collection) { return GetAll(collection, errorsPath()); }

QVariantList Events::GetAll(const EventCollection& collection, const QString& errorsPath) {
  // The print reads every key in time order, whatever order the list shows.
  return kTrail.plain("GetAll", [&] { return readKeys(collection.inTimeOrder(), errorsPath); });
}

QVariantList Events::GetPart(const EventCollection& collection, const QString& errorsPath, int64_t first, int64_t count) {
  const std::span<const EventCollection::Key> keys = collection.inTimeOrder();
  // Both bounds are clamped before the span is cut. With 100 keys, first 95 and count 10 give 5
  // keys, and a negative first starts at 0.
  const auto from = static_cast<size_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(keys.size())));
  const auto size = static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(keys.size() - from)));
  return kTrail.plain("GetPart", [&] { return readKeys(keys.subspan(from, size), errorsPath); });
}

}  // namespace chronicler
