/*
 * Recognises a demonstration's accession numbers, finds the highest run the main database or a
 * text names, and writes a run's pending worklist. storedOf and allWaiting describe how much of a
 * run is stored already. wholeOrNone turns that into one of three outcomes: the whole worklist is
 * waiting, nothing is stored, or an error. ensureAddable and add both go through wholeOrNone; add
 * does so inside the same atomic call as its inserts. Each public method opens its own connection
 * to the database at the given path.
 */
#include "host/demoworklist.h"

#include "globals/varenluxglobals.h"
#include "platform/core/error.h"
#include "platform/db/connection.h"

#include <QRegularExpression>
#include <algorithm>

namespace host {

using analysersim::DemoRun;

namespace {
// The accession numbers of a run's adjustor, controls and patients (run n): ADJ-CORT-n, QC-TSH-L1-n,
// PAT-n-1.
constexpr QLatin1String kAccessionForms("(?:ADJ-CORT-([0-9]+)|QC-TSH-L[12]-([0-9]+)|PAT-([0-9]+)-[0-9]+)");
// Anchored at both ends, so only a whole accession number matches. It is built once, on first use.
const QRegularExpression& demoAccession() {
  static const QRegularExpression pattern(QStringLiteral("^%1$").arg(kAccessionForms));
  return pattern;
}

// The same forms inside a text: neither a letter, a digit nor a dash on either side.
const QRegularExpression& demoAccessionInText() {
  // For example, "run PAT-4-2," matches run 4, while "xPAT-4-2" and "PAT-4-2-9" give no match.
  static const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z0-9-])%1(?![A-Za-z0-9-])").arg(kAccessionForms));
  return pattern;
}

// The run of a match of either pattern.
std::optional<int> runOfMatch(const QRegularExpressionMatch& match) {
  if (!match.hasMatch()) return std::nullopt;
  // Only one group takes part in a match; the others capture empty text, which toInt rejects. For
  // "QC-TSH-L2-7", group 1 fails and group 2 gives 7.
  for (int group = 1; group <= 3; ++group) {
    bool ok = false;
    const int run = match.captured(group).toInt(&ok);
    if (ok) return run;
  }
  return std::nullopt;
}

struct Stored {
  int count = 0;    // the run's samples the database holds
  int waiting = 0;  // of them, on the worklist and not loaded yet
  QString first;    // the first one that is not waiting, in words
};

// Every row of each accession is counted, so two rows of one accession count twice. first names
// the first non-pending row in the run's sample order.
Stored storedOf(platform::db::Connection& db, const DemoRun& run) {
  Stored stored;
  for (const DemoRun::Sample& s : run.samples()) {
    auto statement = db.prepareCached(QStringLiteral("SELECT Sam_Status FROM Samples WHERE Sam_AccessionNum = ?"));
    statement->bind(1, s.accession);
    while (statement->step()) {
      ++stored.count;
      const int status = statement->value(0).toInt();
      if (status == globals::STATUS_PENDING)
        ++stored.waiting;
      else if (stored.first.isEmpty())
        stored.first = QStringLiteral("%1 (status %2)").arg(s.accession).arg(status);
    }
  }
  return stored;
}

bool allWaiting(const Stored& stored, const DemoRun& run) {
  // Both conditions are needed: a worklist with one sample missing and the rest pending is not
  // waiting. A run with no samples and none stored counts as waiting.
  return stored.count == run.samples().size() && stored.waiting == stored.count;
}

int highestRun(platform::db::Connection& db) {
  int highest = 0;
  // Each form by its prefix, so that the accession index is walked over the demonstrations' rows only.
  for (const char* prefix : {"ADJ-CORT-", "QC-TSH-L", "PAT-"}) {
    auto statement = db.prepareCached(
        QStringLiteral("SELECT Sam_AccessionNum FROM Samples WHERE Sam_AccessionNum >= ? AND Sam_AccessionNum < ?"));
    const QString from = QString::fromLatin1(prefix);
    QString to = from;
    // The upper bound is the prefix with its last character raised by one: "PAT-" gives "PAT.",
    // and "QC-TSH-L" gives "QC-TSH-M". Rows in that range still have to pass runOf.
    to.back() = QChar(to.back().unicode() + 1);
    statement->bind(1, from);
    statement->bind(2, to);
    while (statement->step())
      if (const std::optional<int> run = DemoWorklist::runOf(statement->value(0).toString())) highest = std::max(highest, *run);
  }
  return highest;
}

// Whether the run's whole worklist waits already (true) or none of it is stored (false); raises
// RunStoredAlready otherwise.
bool wholeOrNone(platform::db::Connection& db, const DemoRun& run) {
  const Stored stored = storedOf(db, run);
  // Waiting is checked before empty, so a fully waiting worklist is never reported as stored.
  if (allWaiting(stored, run)) return true;
  if (stored.count == 0) return false;
  throw platform::Error(
      DemoWorklist::RunStoredAlready, QStringLiteral("DemoWorklist::add"),
      QStringLiteral("demonstration run %1 is in the main database already (%2 of its %3 samples%4): its worklist "
                     "cannot be put in again; the next run its data gives is %5")
          .arg(run.number())
          .arg(stored.count)
          .arg(run.samples().size())
          .arg(stored.first.isEmpty() ? QString() : QStringLiteral(", %1 among them").arg(stored.first))
          .arg(highestRun(db) + 1));
}
}  // namespace

std::optional<int> DemoWorklist::runOf(const QString& accession) { return runOfMatch(demoAccession().match(accession)); }

// Takes the highest run over every match: "ADJ-CORT-3 then PAT-5-1" gives 5, and a text without a
// match gives 0.
int DemoWorklist::highestRunIn(const QString& text) {
  int highest = 0;
  for (QRegularExpressionMatchIterator it = demoAccessionInText().globalMatch(text); it.hasNext();)
    if (const std::optional<int> run = runOfMatch(it.next())) highest = std::max(highest, *run);
  return highest;
}

// An empty database gives 0 from highestRun, so the first run is 1.
int DemoWorklist::nextRun(const QString& mainDatabasePath) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  return highestRun(*db) + 1;
}

bool DemoWorklist::waiting(const QString& mainDatabasePath, const DemoRun& run) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  return allWaiting(storedOf(*db, run), run);
}

// Runs the same check that add makes, but with no transaction and no insert; only a raised
// RunStoredAlready says anything.
void DemoWorklist::ensureAddable(const QString& mainDatabasePath, const DemoRun& run) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  wholeOrNone(*db, run);
}

int DemoWorklist::add(const QString& mainDatabasePath, const DemoRun& run) {
  const auto db = platform::db::Connection::open(mainDatabasePath);
  int added = 0;
  // The check sits inside the same runAtomically call as the inserts, so the state it checks is
  // the state the inserts go into.
  db->runAtomically([&] {
    // The whole worklist is waiting already: no insert is made and add answers 0.
    if (wholeOrNone(*db, run)) return;
    for (const DemoRun::Sample& s : run.samples()) {
      // Sam_Type is chosen by kind (adjustor 3, control 2, patient 1), and every sample goes in
      // with status 0.
      const int type = s.kind == DemoRun::Kind::Adjustor ? 3 : s.kind == DemoRun::Kind::Control ? 2 : 1;
      db->Execute(QStringLiteral("INSERT INTO Samples (Sam_Type, Sam_Status, Sam_CupNum, Sam_AccessionNum) "
                                 "VALUES (?, 0, ?, ?)"),
                  {type, s.cup, s.accession});
      // The new row's ID is taken as the highest Sam_ID, so the kind's own row is linked to the
      // sample just inserted.
      const QVariant id = db->scalar(QStringLiteral("SELECT MAX(Sam_ID) FROM Samples"));
      switch (s.kind) {
        case DemoRun::Kind::Adjustor:
          db->Execute(QStringLiteral("INSERT INTO AdjustorSamples (AS_SamplesID, AS_AdjustorsID) VALUES (?, ?)"),
                      {id, s.adjustorId});
          break;
        case DemoRun::Kind::Control:
          db->Execute(QStringLiteral("INSERT INTO ControlLevelSamples (CLS_SamplesID, CLS_ControlsID, CLS_LevelNum) "
                                     "VALUES (?, ?, ?)"),
                      {id, s.controlId, s.controlLevel});
          break;
        case DemoRun::Kind::Patient:
          db->Execute(QStringLiteral("INSERT INTO PatientSamples (PS_SamplesID, PS_LName, PS_FName) VALUES (?, ?, ?)"),
                      {id, s.lastName, s.firstName});
          break;
      }
      // Counts samples, not rows: a sample and its kind's row count as one.
      ++added;
    }
  });
  return added;
}

}  // namespace host
