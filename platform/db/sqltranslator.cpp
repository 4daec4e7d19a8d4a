#include "platform/db/sqltranslator.h"

#include "platform/core/oledate.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlquote.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QHash>

namespace platform::db {

namespace {

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Copies a quoted run starting at `i` (the opening quote) up to and including its closing quote; a
// doubled quote inside stands for one and does not close the run.
int copyQuoted(const QString& in, int i, QChar quote, QString& out) {
  out += in[i];
  int j = i + 1;
  while (j < in.size()) {
    out += in[j];
    if (in[j] == quote) {
      if (j + 1 < in.size() && in[j + 1] == quote) {
        out += in[j + 1];
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return j;  // unterminated: the engine reports it
}

// Where a comment that starts at `i` ends (after its last character); `i` when none starts there.
int commentEnd(const QString& in, int i) {
  const int n = static_cast<int>(in.size());
  if (i + 1 >= n) return i;
  if (in[i] == QLatin1Char('-') && in[i + 1] == QLatin1Char('-')) {
    const int end = in.indexOf(QLatin1Char('\n'), i);
    return end < 0 ? n : end;
  }
  if (in[i] == QLatin1Char('/') && in[i + 1] == QLatin1Char('*')) {
    const int end = in.indexOf(QLatin1String("*/"), i + 2);
    return end < 0 ? n : end + 2;
  }
  return i;
}

bool readTime(const QRegularExpressionMatch& m, int first, int* seconds) {
  if (!m.hasCaptured(first)) {
    *seconds = 0;
    return true;
  }
  int hour = m.captured(first).toInt();
  const int minute = m.captured(first + 1).toInt();
  const int second = m.hasCaptured(first + 2) ? m.captured(first + 2).toInt() : 0;
  const QString meridiem = m.captured(first + 3).toUpper();
  if (!meridiem.isEmpty()) {
    if (hour < 1 || hour > 12) return false;
    if (meridiem.startsWith(QLatin1Char('A')) && hour == 12) hour = 0;
    if (meridiem.startsWith(QLatin1Char('P')) && hour != 12) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  *seconds = hour * 3600 + minute * 60 + second;
  return true;
}

// Stands for "&" until the operands of each concatenation are known.
constexpr char16_t kConcatenation = 0xE000;

bool isBoundaryWord(const QString& word) {
  // Words that end an operand of "&": comparisons, logic and clause words bind looser than it.
  static const QStringList words = {
      QStringLiteral("AND"),    QStringLiteral("OR"),    QStringLiteral("NOT"),    QStringLiteral("LIKE"),
      QStringLiteral("IS"),     QStringLiteral("IN"),    QStringLiteral("BETWEEN"), QStringLiteral("ESCAPE"),
      QStringLiteral("GLOB"),   QStringLiteral("SELECT"), QStringLiteral("FROM"),  QStringLiteral("WHERE"),
      QStringLiteral("ON"),     QStringLiteral("AS"),    QStringLiteral("CASE"),   QStringLiteral("WHEN"),
      QStringLiteral("THEN"),   QStringLiteral("ELSE"),  QStringLiteral("END"),    QStringLiteral("ORDER"),
      QStringLiteral("GROUP"),  QStringLiteral("BY"),    QStringLiteral("HAVING"), QStringLiteral("ASC"),
      QStringLiteral("DESC"),   QStringLiteral("LIMIT"), QStringLiteral("SET"),    QStringLiteral("VALUES"),
      QStringLiteral("JOIN"),   QStringLiteral("UNION"), QStringLiteral("INTO"),   QStringLiteral("RETURNING")};
  for (const QString& boundary : words)
    if (word.compare(boundary, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Gives "&" its place below arithmetic and above comparison, as in the callers' dialect, where the
// engine's "||" binds tighter than anything: each operand of a concatenation is put in brackets.
// Reads engine-dialect text from `i` up to the bracket that closes the current level (consumed).
QString placeConcatenations(const QString& in, int& i) {
  QString out;
  QString operand;
  QStringList operands;
  const auto flush = [&] {
    if (operands.isEmpty()) {
      out += operand;
    } else {
      operands << operand;
      const QString& first = operands.first();
      const QString& last = operands.last();
      int lead = 0;
      while (lead < first.size() && first[lead].isSpace()) ++lead;
      int trail = static_cast<int>(last.size());
      while (trail > 0 && last[trail - 1].isSpace()) --trail;
      QStringList bracketed;
      for (const QString& part : operands) bracketed << QLatin1Char('(') + part.trimmed() + QLatin1Char(')');
      out += first.left(lead) + bracketed.join(QStringLiteral(" || ")) + last.mid(trail);
    }
    operand.clear();
    operands.clear();
  };
  const int n = static_cast<int>(in.size());
  while (i < n) {
    const QChar c = in[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      i = copyQuoted(in, i, c, operand);
    } else if (const int stop = commentEnd(in, i); stop > i) {
      operand += in.mid(i, stop - i);
      i = stop;
    } else if (c == QLatin1Char('(')) {
      operand += c;
      ++i;
      operand += placeConcatenations(in, i);
    } else if (c == QLatin1Char(')')) {
      flush();
      out += c;
      ++i;
      return out;
    } else if (c == QChar(kConcatenation)) {
      operands << operand;
      operand.clear();
      ++i;
    } else if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('=') || c == QLatin1Char('<') ||
               c == QLatin1Char('>') || c == QLatin1Char('!')) {
      flush();
      out += c;
      ++i;
    } else if (isWordStart(c)) {
      int j = i;
      while (j < n && isWordChar(in[j])) ++j;
      const QString word = in.mid(i, j - i);
      if (isBoundaryWord(word) && (i == 0 || in[i - 1] != QLatin1Char('.'))) {
        flush();
        out += word;
      } else {
        operand += word;
      }
      i = j;
    } else {
      operand += c;
      ++i;
    }
  }
  flush();
  return out;
}

QString dayCountText(double value) {
  const QString text = QString::number(value, 'g', 17);
  // In brackets when negative, so that "x -" followed by the number never reads as a comment.
  return value < 0 ? QStringLiteral("(") + text + QStringLiteral(")") : text;
}

}  // namespace

bool SqlTranslator::parseDateLiteral(const QString& body, double* dayCount) {
  static const QString time = QStringLiteral(R"((?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM|A|P)?)?)");
  static const QRegularExpression iso(QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2}))") + time +
                                          QStringLiteral(R"(\s*$)"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression monthFirst(QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{2}|\d{4}))") + time +
                                                 QStringLiteral(R"(\s*$)"),
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression timeOnly(
      QStringLiteral(R"(^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM|A|P)?\s*$)"),
      QRegularExpression::CaseInsensitiveOption);

  int year = 0, month = 0, day = 0, seconds = 0;
  if (auto m = iso.match(body); m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
    if (!readTime(m, 4, &seconds)) return false;
  } else if (auto m2 = monthFirst.match(body); m2.hasMatch()) {
    month = m2.captured(1).toInt();
    day = m2.captured(2).toInt();
    year = m2.captured(3).toInt();
    if (m2.captured(3).size() == 2) year += year < 30 ? 2000 : 1900;  // the old two-digit year window
    if (!readTime(m2, 4, &seconds)) return false;
  } else if (auto m3 = timeOnly.match(body); m3.hasMatch()) {
    if (!readTime(m3, 1, &seconds)) return false;
    *dayCount = static_cast<double>(seconds) / 86400.0;
    return true;
  } else {
    return false;
  }
  if (!QDate::isValid(year, month, day)) return false;
  *dayCount = OleDate::fromParts(year, month, day, seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return true;
}

QString SqlTranslator::translate(const QString& in) {
  // The same texts come again and again (a statement a program runs at every result): each thread
  // keeps the translations of the texts it met last, so that a text is read once, not at every run.
  // A text that cannot be translated raises its error every time and is never kept.
  thread_local QHash<QString, QString> translations;
  if (const auto found = translations.constFind(in); found != translations.cend()) return *found;
  QString translated = translateText(in);
  // Texts that carry their values (a key written in) would fill it without end: it starts again.
  if (translations.size() >= kTranslationsKept) translations.clear();
  translations.insert(in, translated);
  return translated;
}

QString SqlTranslator::translateText(const QString& in) {
  QString out;
  out.reserve(in.size() + 16);
  int i = 0;
  const int n = static_cast<int>(in.size());
  while (i < n) {
    const QChar c = in[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('`')) {
      i = copyQuoted(in, i, c, out);
    } else if (c == QLatin1Char('"')) {
      // A double-quoted text is a text in the callers' dialect (names go in brackets), never a column.
      QString quoted;
      i = copyQuoted(in, i, c, quoted);
      if (quoted.size() < 2 || !quoted.endsWith(QLatin1Char('"')))
        throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("unterminated \"text\" in: ") + in);
      QString text = quoted.mid(1, quoted.size() - 2);
      text.replace(QLatin1String("\"\""), QLatin1String("\""));
      out += SqlQuote::text(text);
    } else if (c == QChar(kConcatenation)) {
      throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("unexpected character in: ") + in);
    } else if (const int stop = commentEnd(in, i); stop > i) {
      out += in.mid(i, stop - i);
      i = stop;
    } else if (c == QLatin1Char('[')) {
      const int end = in.indexOf(QLatin1Char(']'), i + 1);
      if (end < 0) throw DbError::fromEngineMessage(SQLITE_ERROR, QStringLiteral("unterminated [name] in: ") + in);
      QString name = in.mid(i + 1, end - i - 1);
      name.replace(QLatin1Char('"'), QLatin1String("\"\""));
      out += QLatin1Char('"') + name + QLatin1Char('"');
      i = end + 1;
    } else if (c == QLatin1Char('#')) {
      const int end = in.indexOf(QLatin1Char('#'), i + 1);
      double dayCount = 0;
      if (end < 0 || !parseDateLiteral(in.mid(i + 1, end - i - 1), &dayCount)) {
        const QString literal = end < 0 ? in.mid(i) : in.mid(i, end - i + 1);
        throw DbError::fromEngineMessage(SQLITE_ERROR,
                                         QStringLiteral("Syntax error in date in query expression '%1'").arg(literal));
      }
      out += dayCountText(dayCount);
      i = end + 1;
    } else if (c == QLatin1Char('&')) {
      out += QChar(kConcatenation);
      ++i;
    } else if (c.isDigit()) {
      int j = i;
      while (j < n && (isWordChar(in[j]) || in[j] == QLatin1Char('.'))) ++j;
      out += in.mid(i, j - i);
      i = j;
    } else if (isWordStart(c)) {
      int j = i;
      while (j < n && isWordChar(in[j])) ++j;
      const QString word = in.mid(i, j - i);
      const QChar before = i > 0 ? in[i - 1] : QChar();
      int k = j;
      while (k < n && in[k].isSpace()) ++k;
      const bool qualifiedOrParameter = before == QLatin1Char('.') || before == QLatin1Char(':') ||
                                        before == QLatin1Char('@') || before == QLatin1Char('$');
      const bool followedByDot = j < n && in[j] == QLatin1Char('.');
      const bool calledAsFunction = k < n && in[k] == QLatin1Char('(');
      const bool plainWord = !qualifiedOrParameter && !followedByDot && !calledAsFunction;
      if (plainWord && (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                        word.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)) {
        if (out.endsWith(QLatin1Char('-'))) out += QLatin1Char(' ');  // never "--", a comment
        out += QLatin1String("-1");
      } else if (plainWord && (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                               word.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)) {
        out += QLatin1Char('0');
      } else if (plainWord && word.compare(QLatin1String("DISTINCTROW"), Qt::CaseInsensitive) == 0) {
        i = k;  // the word and the blanks after it
        continue;
      } else {
        out += word;
      }
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  if (!out.contains(QChar(kConcatenation))) return out;
  QString placed;
  int at = 0;
  while (at < out.size()) {
    placed += placeConcatenations(out, at);  // a stray ")" ends a level early: go on after it
  }
  return placed;
}

}  // namespace platform::db
