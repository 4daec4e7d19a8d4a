// Which data folder is which: a folder keeps its id where it stays, renamed, or put back at its own path
// once the original is gone; a copy of it (its id file carried along) takes an id of its own, also one put
// at the old path of the original renamed beside it, and the original's file is left as it is.
#include "platform/core/datafolderidentity.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using platform::DataFolderIdentity;

namespace {

QByteArray identityBytesOf(const QString& folder) {
  QFile file(QDir(folder).filePath(QLatin1String(DataFolderIdentity::kFileName)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not there)");
}

bool copyIdentity(const QString& from, const QString& to) {
  return QDir().mkpath(to) && QFile::copy(QDir(from).filePath(QLatin1String(DataFolderIdentity::kFileName)),
                                          QDir(to).filePath(QLatin1String(DataFolderIdentity::kFileName)));
}

}  // namespace

TEST(DataFolderIdentity, AFolderKeepsItsIdWhereItStaysOrMovesAndACopyTakesItsOwn) {
  enum class Step { Stays, Renamed, Copied, PutBackAtItsPath };
  const struct {
    const char* name;
    Step step;
    bool sameId;
  } cases[] = {
      {"stays", Step::Stays, true},
      {"renamed on its file system", Step::Renamed, true},
      {"copied, the original still there", Step::Copied, false},
      {"put back at its own path from elsewhere", Step::PutBackAtItsPath, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("lab [1]"));
    ASSERT_TRUE(QDir().mkpath(original));
    EXPECT_TRUE(DataFolderIdentity::of(original).isEmpty());
    const QString id = DataFolderIdentity::claim(original);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(DataFolderIdentity::of(original), id);
    const QByteArray originalFile = identityBytesOf(original);
    QString now = original;
    switch (c.step) {
      case Step::Stays:
        break;
      case Step::Renamed:
        now = dir.filePath(QStringLiteral("moved"));
        ASSERT_TRUE(QDir().rename(original, now));
        break;
      case Step::Copied:
        now = dir.filePath(QStringLiteral("copy"));
        ASSERT_TRUE(copyIdentity(original, now));
        break;
      case Step::PutBackAtItsPath: {
        const QString kept = dir.filePath(QStringLiteral("archive"));
        ASSERT_TRUE(copyIdentity(original, kept));
        ASSERT_TRUE(QDir(original).removeRecursively());
        ASSERT_TRUE(copyIdentity(kept, original));
        break;
      }
    }
    EXPECT_EQ(DataFolderIdentity::of(now) == id, c.sameId) << DataFolderIdentity::of(now).toStdString();
    const QString claimed = DataFolderIdentity::claim(now);
    EXPECT_EQ(claimed == id, c.sameId);
    EXPECT_EQ(DataFolderIdentity::of(now), claimed);
    EXPECT_EQ(DataFolderIdentity::claim(now), claimed);
    if (c.step == Step::Copied) {
      EXPECT_EQ(identityBytesOf(original), originalFile);
      EXPECT_EQ(DataFolderIdentity::of(original), id);
    }
  }
}

// A folder renamed and a copy of it put at its old path (cp -a, an archive unpacked there): the renamed
// folder is the one that keeps the id, whichever of the two claims it first; the copy takes its own.
TEST(DataFolderIdentity, AFolderRenamedKeepsItsIdAndACopyAtItsOldPathTakesItsOwn) {
  const struct {
    const char* name;
    bool copyFirst;  // the copy claims before the renamed folder does
  } cases[] = {{"the renamed folder started first", false}, {"the copy at the old path started first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("lab [1]"));
    const QString renamed = dir.filePath(QStringLiteral("lab [1] old"));
    ASSERT_TRUE(QDir().mkpath(original));
    const QString id = DataFolderIdentity::claim(original);
    ASSERT_TRUE(QDir().rename(original, renamed));
    ASSERT_TRUE(copyIdentity(renamed, original));
    EXPECT_TRUE(DataFolderIdentity::of(original).isEmpty()) << DataFolderIdentity::of(original).toStdString();
    EXPECT_EQ(DataFolderIdentity::of(renamed), id);
    QString copyId;
    if (c.copyFirst) copyId = DataFolderIdentity::claim(original);
    EXPECT_EQ(DataFolderIdentity::claim(renamed), id);
    if (!c.copyFirst) copyId = DataFolderIdentity::claim(original);
    EXPECT_FALSE(copyId.isEmpty());
    EXPECT_NE(copyId.toStdString(), id.toStdString());
    EXPECT_EQ(DataFolderIdentity::of(original), copyId);
    EXPECT_EQ(DataFolderIdentity::of(renamed), id);
  }
}

TEST(DataFolderIdentity, AFileThatHoldsNoIdIsRefusedNamingItAndNeverReplaced) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QLatin1String(DataFolderIdentity::kFileName));
  QFile text(file);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  ASSERT_GT(text.write("notes of the lab\n"), 0);
  text.close();
  EXPECT_TRUE(DataFolderIdentity::of(dir.path()).isEmpty());
  const platform::Error error = platform::testing::expectedError([&] { DataFolderIdentity::claim(dir.path()); });
  EXPECT_TRUE(error.description().contains(file)) << error.description().toStdString();
  EXPECT_EQ(identityBytesOf(dir.path()), QByteArray("notes of the lab\n"));
}

namespace {

// This process on the machine of that id, while it lives (the id in a file the identity reads in place
// of /etc/machine-id).
class OnMachine {
 public:
  OnMachine(const QTemporaryDir& dir, const QByteArray& id)
      : m_file(dir.filePath(QStringLiteral("machine-id ") + QString::fromLatin1(id))) {
    QFile file(m_file);
    if (file.open(QIODevice::WriteOnly)) file.write(id + '\n');
    qputenv(DataFolderIdentity::kMachineIdFileVariable, QFile::encodeName(m_file));
  }
  ~OnMachine() { qunsetenv(DataFolderIdentity::kMachineIdFileVariable); }
  OnMachine(const OnMachine&) = delete;
  OnMachine& operator=(const OnMachine&) = delete;

 private:
  QString m_file;
};

}  // namespace

// A folder's file unpacked at its own path, the original gone: on the machine it was made on it is the
// folder put back and keeps its id; on another machine (a second workstation set up from the first's
// archive) it is a copy and takes an id of its own, the file's own left to the first. A file of an
// earlier build, which names no machine, is taken as this machine's and the machine is written in.
TEST(DataFolderIdentity, AFolderOnAnotherMachineThanItsFileNamesTakesAnIdOfItsOwn) {
  const struct {
    const char* name;
    QByteArray unpackedOn;
    bool earlierBuildsFile;
    bool sameId;
  } cases[] = {
      {"unpacked on the machine it was made on", "aaaa", false, true},
      {"unpacked on another machine", "bbbb", false, false},
      {"a file of an earlier build, on this machine", "aaaa", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("lab"));
    const QString archive = dir.filePath(QStringLiteral("archive"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString id;
    {
      const OnMachine first(dir, "aaaa");
      id = DataFolderIdentity::claim(folder);
    }
    if (c.earlierBuildsFile) {
      QByteArray text = identityBytesOf(folder);
      text.replace("machine=aaaa\n", "");
      QFile file(QDir(folder).filePath(QLatin1String(DataFolderIdentity::kFileName)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
    }
    ASSERT_TRUE(copyIdentity(folder, archive));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(copyIdentity(archive, folder));
    const OnMachine now(dir, c.unpackedOn);
    EXPECT_EQ(DataFolderIdentity::of(folder) == id, c.sameId);
    const QString claimed = DataFolderIdentity::claim(folder);
    EXPECT_EQ(claimed == id, c.sameId) << claimed.toStdString();
    EXPECT_TRUE(identityBytesOf(folder).contains("\nmachine=" + c.unpackedOn + "\n")) << identityBytesOf(folder).toStdString();
    EXPECT_EQ(DataFolderIdentity::of(folder), claimed);
  }
}

// A file emptied or cut short is said to be damaged, with what to do, by every claim and by problemOf(),
// and is left as it is: no new id is taken in its place. A file that is whole keeps its id.
TEST(DataFolderIdentity, ADamagedFileIsSaidWithWhatToDoAndNeverReplaced) {
  const struct {
    const char* name;
    int keptBytes;  // of the whole file (the id line is 40 bytes); below 0: all but that many; 0: all
    const char* said;
  } cases[] = {
      {"emptied", -1000, "is empty: it is damaged"},
      {"cut after its id line", 40, "is cut short (it holds no id, path= or inode= line): it is damaged"},
      {"cut within its last line", -2, "is cut short (its last line has no line break): it is damaged"},
      {"whole", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("lab"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString id = DataFolderIdentity::claim(folder);
    const QString file = QDir(folder).filePath(QLatin1String(DataFolderIdentity::kFileName));
    QByteArray text = identityBytesOf(folder);
    ASSERT_TRUE(text.startsWith("id=" + id.toUtf8() + "\n"));
    if (c.keptBytes != 0) text = text.left(c.keptBytes > 0 ? c.keptBytes : std::max<qsizetype>(0, text.size() + c.keptBytes));
    {
      QFile cut(file);
      ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(cut.write(text), text.size());
    }
    if (c.said == nullptr) {
      EXPECT_EQ(DataFolderIdentity::claim(folder), id);
      EXPECT_TRUE(DataFolderIdentity::problemOf(folder).isEmpty());
      continue;
    }
    EXPECT_TRUE(DataFolderIdentity::of(folder).isEmpty());
    const platform::Error error = platform::testing::expectedError([&] { DataFolderIdentity::claim(folder); });
    for (const QString& said : {file + QLatin1Char(' ') + QLatin1String(c.said), QStringLiteral("write the file again with the lines id="),
                                QStringLiteral("if it is a copy of another folder, remove the file")})
      EXPECT_TRUE(error.description().contains(said)) << said.toStdString() << "\n" << error.description().toStdString();
    EXPECT_EQ(DataFolderIdentity::problemOf(folder), error.description());
    EXPECT_EQ(identityBytesOf(folder), text);
  }
}

// The list of the backup runs a folder made: a renamed folder keeps it, a copy starts its own, a run=
// line that cannot be read makes the file damaged, and runs listed at the same moment by several writers
// (two backup runs of one folder, into two backup folders) are all kept.
TEST(DataFolderIdentity, TheRunsAFolderMadeAreListedWholeAndStayWithTheFolderOnly) {
  QTemporaryDir dir;
  const QString original = dir.filePath(QStringLiteral("lab"));
  ASSERT_TRUE(QDir().mkpath(original));
  const QString id = DataFolderIdentity::claim(original);
  EXPECT_FALSE(DataFolderIdentity::runsMade(original).has_value());
  ASSERT_EQ(DataFolderIdentity::recordRun(original, 1, QStringLiteral("20261216101500"),
                                          {{QStringLiteral("id-of-a-run-before"), 0, QStringLiteral("20261215101500")}}, false),
            id);
  const QList<DataFolderIdentity::MadeRun> made{{QStringLiteral("id-of-a-run-before"), 0, QStringLiteral("20261215101500")},
                                                {id, 1, QStringLiteral("20261216101500")}};
  EXPECT_EQ(DataFolderIdentity::runsMade(original), made);

  const QString renamed = dir.filePath(QStringLiteral("lab renamed"));
  ASSERT_TRUE(QDir().rename(original, renamed));
  EXPECT_EQ(DataFolderIdentity::claim(renamed), id);
  EXPECT_EQ(DataFolderIdentity::runsMade(renamed), made);
  const QString copy = dir.filePath(QStringLiteral("copy"));
  ASSERT_TRUE(copyIdentity(renamed, copy));
  EXPECT_FALSE(DataFolderIdentity::runsMade(copy).has_value());
  EXPECT_NE(DataFolderIdentity::claim(copy), id);
  EXPECT_FALSE(DataFolderIdentity::runsMade(copy).has_value());

  constexpr int kWriters = 4;
  constexpr int kRuns = 10;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer)
    writers.emplace_back([&, writer] {
      for (int run = 0; run < kRuns; ++run)
        DataFolderIdentity::recordRun(renamed, 100 * writer + run + 2, QStringLiteral("2026121610%1").arg(100 * writer + run, 4, 10, QLatin1Char('0')),
                                      {}, false);
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(DataFolderIdentity::runsMade(renamed).value_or(QList<DataFolderIdentity::MadeRun>()).size(), made.size() + kWriters * kRuns);

  QFile file(QDir(renamed).filePath(QLatin1String(DataFolderIdentity::kFileName)));
  ASSERT_TRUE(file.open(QIODevice::Append));
  ASSERT_GT(file.write("run=7 2026\n"), 0);
  file.close();
  const QByteArray damaged = identityBytesOf(renamed);
  const QString problem = DataFolderIdentity::problemOf(renamed);
  EXPECT_TRUE(problem.contains(QStringLiteral("holds a line of a backup run that cannot be read (run=7 2026)"))) << problem.toStdString();
  EXPECT_THROW(DataFolderIdentity::recordRun(renamed, 9, QStringLiteral("20261217101500"), {}, false), platform::Error);
  EXPECT_EQ(identityBytesOf(renamed), damaged);
}
