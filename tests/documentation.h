#pragma once
// What a person reads: README.md at the top of the checkout and the pages of its docs/ folder. The tests
// that hold the documentation to the programs read it here, so that a topic may move between the pages.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace roadtest {

// README.md (the file `readme` names), then each page of docs/ beside it in the order of their names.
inline QStringList documentationFiles(const QString& readme) {
  QStringList files{readme};
  const QDir docs(QFileInfo(readme).absolutePath() + QStringLiteral("/docs"));
  for (const QString& page : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) files << docs.filePath(page);
  return files;
}

// One file's text; empty when it cannot be read.
inline QString documentationPage(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The whole documentation as one text, a page after the other.
inline QString documentationText(const QString& readme) {
  QString text;
  for (const QString& file : documentationFiles(readme)) text += documentationPage(file) + QLatin1Char('\n');
  return text;
}

}  // namespace roadtest
