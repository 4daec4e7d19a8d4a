#include "programs/backup/purgehistory.h"

#include "platform/core/error.h"
#include "platform/core/oledate.h"
#include "platform/core/wholefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>

namespace safekeep {

namespace {
// The runtime's "Path/File access error".
constexpr int32_t kFileAccessError = 75;
const QByteArray kRun = QByteArrayLiteral("run");
const QByteArray kConfirmed = QByteArrayLiteral("confirmed");
const QByteArray kDoubted = QByteArrayLiteral("doubted");

platform::Error accessError(const QString& description) {
  return platform::Error(kFileAccessError, QString(), QStringLiteral("Path/File access error: ") + description);
}

QByteArray number(double value) { return QByteArray::number(value, 'g', 17); }
}  // namespace

PurgeHistory::PurgeHistory(QString path) : m_path(std::move(path)) { read(); }

void PurgeHistory::read() {
  QFile file(m_path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw accessError(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
  const QList<QByteArray> lines = file.readAll().split('\n');
  Run earlier;  // an earlier build's record: its marks without a moment
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 2 && fields[0] == kRun) {
      Run run;
      bool isNumber = false;
      run.moment = fields[1].toDouble(&isNumber);
      if (!isNumber) throw accessError(QStringLiteral("%1 names a backup run at no moment: %2").arg(m_path, QString::fromUtf8(line)));
      run.confirmed = fields.size() > 2 && fields[2] == kConfirmed;
      for (qsizetype field = 3; field < fields.size(); ++field) {
        const qsizetype equals = fields[field].indexOf('=');
        if (equals <= 0) continue;
        const QByteArray value = fields[field].mid(equals + 1);
        const qsizetype at = value.indexOf('@');
        Mark mark;
        mark.key = value.left(at < 0 ? value.size() : at).toLongLong(&isNumber);
        if (!isNumber) continue;
        if (at >= 0) {
          const double stamp = value.mid(at + 1).toDouble(&isNumber);
          if (isNumber) mark.stamp = stamp;
        }
        run.marks[QString::fromUtf8(fields[field].left(equals))] = mark;
      }
      m_runs.push_back(std::move(run));
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    bool isNumber = false;
    const qint64 key = equals > 0 ? line.mid(equals + 1).trimmed().toLongLong(&isNumber) : 0;
    // Its count of runs held back is no table's.
    const QString table = QString::fromUtf8(line.left(equals).trimmed());
    if (isNumber && table != QLatin1String("HeldRuns")) earlier.marks[table] = Mark{key, std::nullopt};
  }
  if (m_runs.empty() && !earlier.marks.empty()) {
    // Written at the end of that run: its moment is the file's.
    const QDateTime written = QFileInfo(file).lastModified();
    earlier.moment = platform::OleDate::fromDateTime(QDateTime(written.date(), written.time(), Qt::UTC));
    m_runs.push_back(std::move(earlier));
  }
}

double PurgeHistory::newestStampAfter(int run) const {
  double newest = m_runs[run + 1].moment;
  for (const auto& [table, mark] : m_runs[run + 1].marks) {
    const auto before = m_runs[run].marks.find(table);
    if (!mark.stamp || before == m_runs[run].marks.end() || mark.key <= before->second.key) continue;
    newest = std::min(newest, *mark.stamp);
  }
  return newest;
}

PurgeHistory::Allowance PurgeHistory::allowance(const QString& table, int validRuns, double clock, double cutOff,
                                                qint64 highest) const {
  Allowance allowance;
  const int runs = std::min<int>(validRuns, int(m_runs.size()));
  if (runs <= 0) {
    // No run of this database: only a person who let the held purge go on takes what was made before.
    allowance.letGoKey = highest;
    return allowance;
  }
  // Oldest first: what each step from a run (to the next, or the last to now) counts as time passed,
  // whether it was taken as the clock told it, and whether it is in doubt.
  const int count = int(m_runs.size());
  const auto nextMoment = [&](int run) { return run == count - 1 ? clock : m_runs[run + 1].moment; };
  std::vector<double> counted(count, 0);
  std::vector<bool> told(count, true);
  std::vector<bool> doubted(count, false);
  // Where each step took the clock: the next run's moment, or the stamp of a row made after the run
  // that showed the clock went back.
  std::vector<double> stepTo(count, 0);
  double ahead = 0;  // what steps ahead in doubt moved the clock, that a step back undoes first
  // A clock behind: from the run before the step back, the moment the clock must reach again.
  std::optional<int> behindFrom;
  double level = 0;
  double wentBack = 0;         // how far it went back, as far as the runs and the stamps show
  bool behindByMore = false;   // than a time sync: the runs made meanwhile tell no time of day
  // What a clock that was behind may still put right by a step ahead: a step ahead of more than a day
  // pays it first and counts only its day. A step back shows only in part (a day worked behind shows
  // in its rows' stamps, not the whole day), so the step that pays the last of it is all taken as the
  // clock put right; after a step ahead in doubt the clock's place is unknown (`owedUnknown`).
  double owed = 0;
  bool owedUnknown = false;
  // A step ahead of more than a day that no run after it has confirmed yet: it counts its day only,
  // the rest once a later run finds the clock went on from there (none does once it went back).
  std::optional<int> pendingRun;
  double pending = 0;
  for (int run = 0; run < count; ++run) {
    const double next = nextMoment(run);
    // A clock behind between two runs shows in the step back, or in the rows made after the run before
    // stamped before its moment: the clock went back at least that much, whatever the next run's moment.
    double step = next - m_runs[run].moment;
    if (run < count - 1) {
      const double stampedBack = newestStampAfter(run) - m_runs[run].moment;
      if (stampedBack < std::min(step, 0.0)) step = stampedBack;
    }
    stepTo[run] = m_runs[run].moment + step;
    if (pendingRun && step >= -kSmallBackStepDays) {
      // The clock went on from the step ahead before: it was time that passed.
      counted[*pendingRun] += pending;
      told[*pendingRun] = true;
      pendingRun.reset();
      pending = 0;
    }
    if (behindFrom) {
      // While behind, no step is taken as time passed by the runs made meanwhile: the step that takes
      // the clock past the level it went back from may be the one that put it right. Then the time
      // from the run before the step back is what the clock stands past that level.
      told[run] = !behindByMore;
      if (next < level) continue;
      const int from = *behindFrom;
      behindFrom.reset();
      const double net = next - level;
      // What of the step back the step past the level did not put right, a later step ahead may.
      const double settleStep = next - m_runs[run].moment;
      owed += std::max(0.0, wentBack - (settleStep > kLongestDayStepDays ? settleStep - 1 : 0));
      if (net > kTrustedStepDays * (run - from + 1)) {
        doubted[run] = true;
        ahead += net;
        continue;
      }
      counted[from] = net;
      continue;
    }
    if (step < 0) {
      // A step back undoes first the step ahead not confirmed, then those in doubt (a clock that was
      // ahead, put right); the rest is owed.
      double back = -step;
      back -= std::min(pending, back);
      pendingRun.reset();
      pending = 0;
      const double undone = std::min(ahead, back);
      ahead -= undone;
      back -= undone;
      doubted[run] = -step > kSmallBackStepDays;
      told[run] = !doubted[run];
      if (back > 0) {
        behindFrom = run;
        level = next + back;
        behindByMore = doubted[run];
        wentBack = doubted[run] ? back : 0;
      }
    } else if (step <= kTrustedStepDays) {
      const double beyondDay = step > kLongestDayStepDays ? step - 1 : 0;
      counted[run] = step - beyondDay;
      told[run] = beyondDay == 0;
      if (beyondDay > 0 && (owed > 0 || owedUnknown)) {
        // It puts right, at least in part, a clock that was behind: that is no time passed.
        owed -= beyondDay;
        if (owed <= 0 || owedUnknown) {
          owed = 0;
          owedUnknown = false;
        }
      } else if (beyondDay > 0) {
        pendingRun = run;
        pending = beyondDay;
      }
    } else {
      ahead += step;
      doubted[run] = true;
      told[run] = false;
      owedUnknown = true;
    }
  }
  if (pendingRun) allowance.unconfirmed = Step{m_runs[*pendingRun].moment, stepTo[*pendingRun]};
  // From the newest run back: the time that passed since each run at the least, and whether every step
  // since was taken as the clock told it.
  std::vector<double> since(count, 0);
  std::vector<bool> whole(count, true);
  double passed = 0;
  bool storyWhole = true;
  for (int run = count - 1; run >= 0; --run) {
    passed += counted[run];
    if (doubted[run] && !allowance.doubt)
      allowance.doubt = Step{m_runs[run].moment, stepTo[run]};
    storyWhole = storyWhole && told[run];
    since[run] = passed;
    whole[run] = storyWhole;
  }
  // The latest run of this database made before the cut-off: by its own moment where the story since
  // is whole, else at least the time that passed, less a day (a clock in doubt tells no time of day).
  int before = -1;
  for (int run = runs - 1; run >= 0 && before < 0; --run) {
    const double madeAt = whole[run] ? m_runs[run].moment : clock - since[run] + 1;
    if (madeAt <= cutOff) before = run;
  }
  // A run without the table's mark (its mark was of a state put back since) is after the latest run before
  // it that has one.
  const auto keyOf = [&](int run) {
    for (; run >= 0; --run) {
      const auto mark = m_runs[run].marks.find(table);
      if (mark != m_runs[run].marks.end()) return mark->second.key;
    }
    return qint64(0);
  };
  if (before < 0) {
    allowance.letGoFirstKey = keyOf(0);
    allowance.letGoFirstStamp = m_runs[0].moment + since[0] - (clock - cutOff);
    allowance.letGoBefore = m_runs[0].moment;
  } else {
    allowance.key = keyOf(before);
    // The rows up to the next run lie on the cut-off's side the runs cannot tell: a person who let the
    // held purge go on lets their stamps decide. The rows after that run are made within the retention.
    allowance.letGoKey = before + 1 < runs ? keyOf(before + 1) : highest;
    if (before + 1 < runs) allowance.letGoBefore = m_runs[before + 1].moment;
  }
  const int from = std::max(before, 0);
  if (whole[from]) {
    // The rows after that run (before the first one, when none was made before the cut-off), up to the
    // next run of this database: their stamps place them, where they agree with the runs.
    allowance.doubt.reset();
    if (before >= 0) {
      allowance.stampedKey = before + 1 < runs ? keyOf(before + 1) : highest;
      allowance.stampedFrom = m_runs[before].moment;
    } else {
      allowance.stampedKey = keyOf(0);
      allowance.beforeFirstRun = true;
    }
  }
  return allowance;
}

void PurgeHistory::record(double clock, std::map<QString, Mark> marks, bool letGo, const std::map<QString, int>& validRuns) {
  // The marks of the runs made after a table's state (a copy was put back since) go: the numbers they
  // name may be given again to rows made since, which the runs did not see.
  for (const auto& [table, valid] : validRuns)
    for (size_t run = size_t(std::max(valid, 0)); run < m_runs.size(); ++run) m_runs[run].marks.erase(table);
  m_runs.push_back(Run{clock, letGo, std::move(marks)});
  if (int(m_runs.size()) > kRunsKept) m_runs.erase(m_runs.begin(), m_runs.end() - kRunsKept);
  QByteArray content;
  for (const Run& run : m_runs) {
    content += kRun + ' ' + number(run.moment) + ' ' + (run.confirmed ? kConfirmed : kDoubted);
    for (const auto& [table, mark] : run.marks) {
      content += ' ' + table.toUtf8() + '=' + QByteArray::number(mark.key);
      if (mark.stamp) content += '@' + number(*mark.stamp);
    }
    content += '\n';
  }
  if (const auto failure = platform::WholeFile::write(m_path, content)) throw accessError(failure->description);
}

}  // namespace safekeep
