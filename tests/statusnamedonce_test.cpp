// The finished status is named once (globals::kFirstFinishedStatus): no statement of the product writes
// the number itself, so that the status, the report, the send rule and the windows cannot come to
// disagree on where "finished" begins. The statements write "{{Finished}}", given by
// globals::withFinishedStatus. The benchmarks' plain references and the tests, which hold the product to
// the stored numbers, may write it.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

QStringList productSources(const QString& root) {
  static const QStringList skipped{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral(".git"),
                                   QStringLiteral("docs")};
  QStringList files;
  QDirIterator walk(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.sql")}, QDir::Files,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString path = walk.next();
    const QStringList parts = QFileInfo(path).absolutePath().mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool skip = std::any_of(parts.begin(), parts.end(), [](const QString& part) {
      return skipped.contains(part) || part.startsWith(QLatin1String("build"));
    });
    if (!skip) files << path;
  }
  return files;
}

TEST(FinishedStatus, IsNamedOnceAndNoStatementOfTheProductWritesItsNumber) {
  const QString root = QFileInfo(QStringLiteral(VL_README)).absolutePath();
  // A status column compared with 20, or an assertion that ties a text's number to the name.
  static const QRegularExpression written(
      QStringLiteral("(Res_Status|Sam_Status)\\)?\\s*(<|>=|<=|>|=|<>|IS NOT|between)\\s*20\\b|STATUS_FINISHED\\s*==\\s*20"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  const QStringList files = productSources(root);
  ASSERT_GT(files.size(), 100) << "the checkout's sources were not found under " << root.toStdString();
  for (const QString& path : files) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
      const QString& line = lines[number];
      if (line.trimmed().startsWith(QLatin1String("//")) || line.trimmed().startsWith(QLatin1String("--"))) continue;
      if (written.match(line).hasMatch())
        found << QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(number + 1).arg(line.trimmed());
    }
  }
  EXPECT_TRUE(found.isEmpty()) << "write {{Finished}} with globals::withFinishedStatus, or the name, instead of:\n"
                               << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
