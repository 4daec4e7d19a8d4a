/*
 * Wraps one prepared statement of the engine. The constructor refuses text with a NUL character,
 * text that is empty, and text that holds a second statement. `bind` turns each QVariant into an
 * engine storage class through `boundValue`: Booleans become -1 and 0, dates become day counts,
 * and an unsigned value above the int64 range overflows. `step`, `reset` and `rewind` drive the
 * run, and `value`, `numberValue` and `textValue` read the current row. The schema note ties a
 * version number to the engine's reprepare counter, so it lapses once the engine recompiles.
 */
#include "platform/db/statement.h"

#include "platform/core/oledate.h"
#include "platform/core/variantconvert.h"
#include "platform/db/dberror.h"

#include <sqlite3.h>

#include <limits>

namespace platform::db {

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql) {
  // The engine ends the text at a NUL, so whatever follows it (a WHERE clause) would be dropped unseen.
  if (sql.contains(QChar(0)))
    throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("the SQL text holds a NUL character"));
  // The byte length is passed with the text, and `tail` points into `utf8`, so `utf8` must outlive
  // the check of the rest below.
  const QByteArray utf8 = sql.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt, &tail);
  if (rc != SQLITE_OK) {
    // The engine's error is read before finalising, and the constructor finalises the statement
    // itself, because a throwing constructor never reaches the destructor.
    const platform::Error error = DbError::fromEngine(db, rc);
    sqlite3_finalize(m_stmt);
    throw error;
  }
  // The engine answers OK with no statement when the text holds only blanks or comments.
  if (!m_stmt)  // only white space or a comment
    throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("the statement text is empty"));
  if (tail && *tail) {
    // A second statement after a semicolon would run unseen: refuse it instead of ignoring it.
    // Blanks and comments after the statement are no statement.
    sqlite3_stmt* rest = nullptr;
    // The rest is compiled only to see whether it holds anything. "SELECT 1; -- note" gives OK
    // with no statement and passes. "SELECT 1; DELETE FROM T" gives a statement, and a rest that
    // fails to compile also counts as more; both are refused.
    const int restRc = sqlite3_prepare_v2(db, tail, -1, &rest, nullptr);
    const bool nothingMore = restRc == SQLITE_OK && rest == nullptr;
    sqlite3_finalize(rest);
    if (!nothingMore) {
      // The first statement is finalised here as well, since the destructor will not run.
      sqlite3_finalize(m_stmt);
      throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("characters found after end of SQL statement"));
    }
  }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

Statement::BoundValue Statement::boundValue(const QVariant& value) {
  // A default BoundValue is of kind Null, so returning it unchanged binds Null.
  BoundValue bound;
  // An invalid variant, or one holding nothing (nullptr, or a type with no value), is Null.
  if (value.isNull()) return bound;
  const int type = value.typeId();
  // The usual types read in place (value<T> of the stored type copies it, without a conversion).
  const auto integer = [&bound](int64_t number) {
    bound.kind = BoundValue::Integer;
    bound.integer = number;
  };
  const auto real = [&bound](double number) {
    bound.kind = BoundValue::Real;
    bound.real = number;
  };
  switch (type) {
    // True binds -1 and false binds 0, matching the dialect's Boolean values.
    case QMetaType::Bool: integer(value.value<bool>() ? -1 : 0); break;
    case QMetaType::Int: integer(value.value<int>()); break;
    case QMetaType::Short: integer(value.value<short>()); break;
    case QMetaType::SChar: integer(value.value<signed char>()); break;
    case QMetaType::Char: integer(value.value<char>()); break;
    case QMetaType::Long: integer(value.value<long>()); break;
    case QMetaType::LongLong: integer(value.value<qlonglong>()); break;
    case QMetaType::UInt: integer(value.value<uint>()); break;
    case QMetaType::UShort: integer(value.value<ushort>()); break;
    case QMetaType::UChar: integer(value.value<uchar>()); break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      // The value is read as its own width and then widened, so ULong and ULongLong share the
      // range check.
      const qulonglong v = value.typeId() == QMetaType::ULong ? value.value<ulong>() : value.value<qulonglong>();
      // The check keeps the cast from wrapping: 2^63-1 binds as itself, while 2^63 raises
      // Overflow.
      if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
        throw platform::Error::runtime(platform::RuntimeError::Overflow, DbError::recordsetSource());
      integer(static_cast<int64_t>(v));
      break;
    }
    case QMetaType::Double: real(value.value<double>()); break;
    case QMetaType::Float: real(value.value<float>()); break;
    case QMetaType::QByteArray:
      bound.kind = BoundValue::Blob;
      bound.bytes = value.toByteArray();
      break;
    // An invalid date has no day count: it is stored as no value.
    case QMetaType::QDate:
      // When the date is invalid, `real` is not called and the bound value stays Null.
      if (value.toDate().isValid()) real(OleDate::fromDate(value.toDate()));
      break;
    case QMetaType::QDateTime:
      if (value.toDateTime().isValid()) real(OleDate::fromDateTime(value.toDateTime()));
      break;
    default:
      // Every other type, QString among them, goes as UTF-8 text. A type with no conversion to
      // text raises TypeMismatch.
      if (!value.canConvert<QString>())
        throw platform::Error::runtime(platform::RuntimeError::TypeMismatch, DbError::recordsetSource());
      bound.kind = BoundValue::Text;
      bound.bytes = value.toString().toUtf8();
      break;
  }
  return bound;
}

void Statement::bind(int position, const QVariant& value) {
  // The usual keys and numbers go straight to the engine, as boundValue would give them (a variant
  // of such a type made without a value is null).
  int rc = SQLITE_OK;
  // A null variant is routed to `default`, so an Int variant made without a value still binds
  // Null. Only non-null Int, LongLong and Double values are read from their storage in place.
  switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
    case QMetaType::Int: rc = sqlite3_bind_int64(m_stmt, position, *static_cast<const int*>(value.constData())); break;
    case QMetaType::LongLong:
      rc = sqlite3_bind_int64(m_stmt, position, *static_cast<const qlonglong*>(value.constData()));
      break;
    case QMetaType::Double: rc = sqlite3_bind_double(m_stmt, position, *static_cast<const double*>(value.constData())); break;
    // Returns at once, because the BoundValue overload checks its own result code and throws.
    default: bind(position, boundValue(value)); return;
  }
  if (rc != SQLITE_OK) throw DbError::fromEngine(m_db, rc);
}

void Statement::bind(int position, const BoundValue& value) {
  int rc = SQLITE_OK;
  switch (value.kind) {
    case BoundValue::Null: rc = sqlite3_bind_null(m_stmt, position); break;
    case BoundValue::Integer: rc = sqlite3_bind_int64(m_stmt, position, value.integer); break;
    case BoundValue::Real: rc = sqlite3_bind_double(m_stmt, position, value.real); break;
    case BoundValue::Text:
      // SQLITE_TRANSIENT makes the engine copy the bytes. This matters because the BoundValue from
      // `boundValue` is a temporary that dies after this call.
      rc = sqlite3_bind_text64(m_stmt, position, value.bytes.constData(), static_cast<sqlite3_uint64>(value.bytes.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case BoundValue::Blob:
      rc = sqlite3_bind_blob64(m_stmt, position, value.bytes.constData(), static_cast<sqlite3_uint64>(value.bytes.size()),
                               SQLITE_TRANSIENT);
      break;
  }
  if (rc != SQLITE_OK) throw DbError::fromEngine(m_db, rc);
}

void Statement::bindAll(const QVariantList& values) {
  // The check runs before any value is bound. With 2 parameters and 3 values, nothing is bound and
  // the call is refused.
  if (values.size() != parameterCount())
    throw DbError::refusal(DbError::BadArguments, QStringLiteral("%1 parameters expected, %2 given")
                                                      .arg(parameterCount())
                                                      .arg(values.size()));
  // Parameter positions are 1-based: values[0] goes to position 1.
  for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

bool Statement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is captured before the reset, and the statement is reset so it can be run again
  // after the throw.
  const platform::Error error = DbError::fromEngine(m_db, rc);
  sqlite3_reset(m_stmt);
  throw error;
}

void Statement::reset() {
  sqlite3_reset(m_stmt);
  // Clearing the bindings also leaves the next use with Null in every parameter it does not bind.
  sqlite3_clear_bindings(m_stmt);
}

// Only the run position goes back to the start; the old bindings remain for the next step.
void Statement::rewind() { sqlite3_reset(m_stmt); }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QVariant Statement::value(int column) const { return toVariant(m_stmt, column); }

bool Statement::numberValue(int column, bool& null, double& number) const {
  const int type = sqlite3_column_type(m_stmt, column);
  // A text or a blob returns false and leaves both outputs untouched.
  switch (type) {
    case SQLITE_INTEGER: number = static_cast<double>(sqlite3_column_int64(m_stmt, column)); break;
    case SQLITE_FLOAT: number = sqlite3_column_double(m_stmt, column); break;
    // A Null column gives the number 0 with `null` set to true.
    case SQLITE_NULL: number = 0; break;
    default: return false;
  }
  null = type == SQLITE_NULL;
  return true;
}

bool Statement::textValue(int column, QString& text) const {
  // A number column answers false rather than being converted to text here.
  if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT) return false;
  const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  // The length is asked after `sqlite3_column_text`, so it is the UTF-8 byte count. Passing it
  // keeps any NUL characters inside the text.
  text = QString::fromUtf8(utf8, sqlite3_column_bytes(m_stmt, column));
  return true;
}

QVariant Statement::toVariant(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
      // Integers that fit in 32 bits come back as int and larger ones as qlonglong: 5 becomes int,
      // 3000000000 becomes qlonglong.
      if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        return QVariant(static_cast<int>(v));
      return QVariant(static_cast<qlonglong>(v));
    }
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
    }
    // A Null column, the only storage class left, gives VariantConvert::null().
    default: return VariantConvert::null();
  }
}

QString Statement::columnName(int column) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, column)); }

QString Statement::originTable(int column) const {
  const char* name = sqlite3_column_table_name(m_stmt, column);
  // The engine gives no name for an expression or an aggregate; that becomes a null QString.
  return name ? QString::fromUtf8(name) : QString();
}

QString Statement::originColumn(int column) const {
  const char* name = sqlite3_column_origin_name(m_stmt, column);
  return name ? QString::fromUtf8(name) : QString();
}

bool Statement::isReadOnly() const { return sqlite3_stmt_readonly(m_stmt) != 0; }

int Statement::reprepared() const { return sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0); }

void Statement::noteCheckedAgainst(int64_t schemaVersion) {
  m_checkedAgainst = schemaVersion;
  // The current reprepare count is stored with the version, so `checkedAgainst` can tell later
  // whether the engine has recompiled since.
  m_checkedAtReprepare = reprepared();
}

std::optional<int64_t> Statement::checkedAgainst() const {
  // Answers nothing if no note was made (-1) or the count moved. Noted at count 0, a schema change
  // that re-prepares the statement raises the count to 1, and the note lapses.
  if (m_checkedAtReprepare < 0 || reprepared() != m_checkedAtReprepare) return std::nullopt;
  return m_checkedAgainst;
}

}  // namespace platform::db
