// Every error number the code raises or logs has its message text in the languages database: the test
// walks the sources for the error constants (object errors written as 0x8004xxxx, and the analyser's
// status bits and codes that the instrument proxy reports from its tables) and looks each up.
#include "schema/tests/schematestdatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <set>

using schema::testing::SchemaTestDatabase;

namespace {

constexpr uint32_t kTextOffset = 0x80040200u;

QString sourceDir() { return QStringLiteral(VL_SOURCE_TREE); }

QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Named constants whose value is an object error: "Name = ...objectError(0x8004XXXXu)" or
// "Name = static_cast<int32_t>(0x8004XXXXu)". Bases and offsets that numbers are built from are not
// numbers of their own.
std::map<uint32_t, QString> errorConstants() {
  static const QRegularExpression constant(QStringLiteral(
      R"((\w+)\s*=\s*(?:platform::)?(?:objectError|static_cast<int32_t>)\(0x(8004[0-9A-Fa-f]{4})u?\))"));
  std::map<uint32_t, QString> found;
  QDirIterator files(sourceDir(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QString relative = QDir(sourceDir()).relativeFilePath(path);
    if (relative.startsWith(QLatin1String("build")) || relative.contains(QLatin1String("/tests/")) ||
        relative.startsWith(QLatin1String("tests/")) || relative.startsWith(QLatin1String("bench/")))
      continue;
    const QString text = readFile(path);
    for (auto match = constant.globalMatch(text); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      const QString name = m.captured(1);
      if (name.endsWith(QLatin1String("Base")) || name.endsWith(QLatin1String("Offset"))) continue;
      found.emplace(m.captured(2).toUInt(nullptr, 16), relative + QStringLiteral(": ") + name);
    }
  }
  return found;
}

// The analyser's status bits and codes: the base plus 8 x byte + bit for the bits of the reported-bits
// table, and the base plus the code for the reported codes.
std::map<uint32_t, QString> statusNumbers() {
  const QString handler = readFile(sourceDir() + QStringLiteral("/instrument/messagehandler.cpp"));
  const QString errors = readFile(sourceDir() + QStringLiteral("/instrument/iperror.h"));
  std::map<uint32_t, QString> found;
  const QRegularExpressionMatch base =
      QRegularExpression(QStringLiteral(R"(kStatusBitBase\s*=\s*platform::objectError\(0x([0-9A-Fa-f]{8})u\))")).match(errors);
  const QRegularExpressionMatch bits =
      QRegularExpression(QStringLiteral(R"(kReportedBits\s*=\s*\{([^}]*)\})")).match(handler);
  const QRegularExpressionMatch codes =
      QRegularExpression(QStringLiteral(R"(kReportedStatusCodes\s*=\s*\{([^}]*)\})")).match(handler);
  if (!base.hasMatch() || !bits.hasMatch() || !codes.hasMatch()) return found;
  const uint32_t first = base.captured(1).toUInt(nullptr, 16);
  const QStringList masks = bits.captured(1).split(QLatin1Char(','));
  for (int byte = 0; byte < masks.size(); ++byte) {
    const uint32_t mask = masks[byte].trimmed().toUInt(nullptr, 0);
    for (int bit = 0; bit < 8; ++bit)
      if (mask & (1u << bit))
        found.emplace(first + 8 * byte + bit, QStringLiteral("status byte %1 bit %2").arg(byte).arg(bit));
  }
  for (const QString& code : codes.captured(1).split(QLatin1Char(',')))
    found.emplace(first + code.trimmed().toUInt(), QStringLiteral("status code ") + code.trimmed());
  return found;
}

}  // namespace

TEST(ErrorTexts, EveryErrorNumberOfTheCodeHasItsEnglishText) {
  ASSERT_FALSE(sourceDir().isEmpty());
  std::map<uint32_t, QString> numbers = errorConstants();
  const std::map<uint32_t, QString> status = statusNumbers();
  ASSERT_GT(numbers.size(), 100u) << "the walk found too few constants to be reading the sources";
  ASSERT_EQ(status.size(), 36u);
  numbers.insert(status.begin(), status.end());

  SchemaTestDatabase db(schema::DatabaseCreator::Catalogue::Empty);
  platform::db::Connection& languages = db.open(schema::DatabaseKind::Languages);
  for (const auto& [number, where] : numbers) {
    SCOPED_TRACE(QStringLiteral("0x%1 (%2)").arg(number, 8, 16).arg(where).toStdString());
    const QVariant english = SchemaTestDatabase::scalar(
        languages, QStringLiteral("SELECT English FROM Errors WHERE ID = ?"), {static_cast<qint64>(number - kTextOffset)});
    EXPECT_FALSE(english.toString().trimmed().isEmpty());
  }
}

TEST(ErrorTexts, KeepTheTranslationsThatExist) {
  SchemaTestDatabase db(schema::DatabaseCreator::Catalogue::Empty);
  platform::db::Connection& languages = db.open(schema::DatabaseKind::Languages);
  EXPECT_EQ(SchemaTestDatabase::scalar(languages, QStringLiteral("SELECT German FROM Errors WHERE ID = 30789")).toString(),
            QStringLiteral("DRUCKFEHLER"));
  EXPECT_EQ(SchemaTestDatabase::scalar(languages, QStringLiteral("SELECT English FROM Errors WHERE ID = 30789")).toString(),
            QStringLiteral("PRINTING ERROR"));
}
