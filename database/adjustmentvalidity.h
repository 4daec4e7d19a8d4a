#pragma once
// Whether a kit adjustment may stand for a result: the one answer that the result's status, the
// adjustment warning, the report's ADJ flag, the LIS send rule and the kit window all take.
//
// An accepted adjustment (status 10) is valid through the whole calendar day on which its frequency
// runs out and overdue from the next day. Its age is only known while its stamps can be trusted: an
// adjustment made later, by the order of making, than the moment it is judged at, or followed in the
// order of making by a row stamped before it was made, was stamped by a clock that was wrong at one of
// the two. How old it really is nobody can tell, so it stays overdue until the kit is adjusted again.
#include <QVariant>

#include <cstdint>
#include <optional>

namespace platform::db {
class Connection;
}

namespace strongbox {

class AdjustmentValidity {
 public:
  enum class Verdict {
    Valid,        // accepted, within its frequency
    NotAccepted,  // not an accepted adjustment (new, running, failed) or no adjustment at all
    Overdue,      // its frequency ran out before the day judged
    AgeUnknown,   // its stamps were made by a wrong clock: overdue until the kit is adjusted again
  };

  struct Adjustment {
    int32_t id = 0;
    int32_t kitId = 0;
    int32_t status = 0;
    double stampedAt = 0.0;  // AdjHist_CalibrationDate: stamped when it ended
    double createdAt = 0.0;  // AdjHist_TimeCreated: stamped when it began
    // The moment it was made, by its own stamps: the earlier of the two that are set.
    double madeAt() const;
  };

  // The adjustment of the key, or nothing when there is no such row.
  static std::optional<Adjustment> read(platform::db::Connection& connection, int32_t adjustmentId);
  // Read from the columns AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate,
  // AdjHist_TimeCreated (Null counts as 0).
  static Adjustment fromColumns(const QVariant& id, const QVariant& kitId, const QVariant& status,
                                const QVariant& stampedAt, const QVariant& createdAt);

  // Calendar days: valid through the whole day on which the frequency runs out.
  static bool withinFrequency(double stampedAt, int32_t frequencyDays, double judgedAt);
  // The last moment of that day (one second before the next midnight).
  static double lastValidMoment(double stampedAt, int32_t frequencyDays);
  // Stored facts that the adjustment's stamps are wrong: a later adjustment (by key, of any kit) created
  // or stamped before this one was made, or a result judged with this adjustment analysed before it.
  static bool followedByEarlierStamp(platform::db::Connection& connection, const Adjustment& adjustment);

  // What a judgement is made at. A result's analysis may come before its adjustment ended (a result held
  // while the adjustment ran) but never before it began; now never comes before either.
  enum class Moment { Now, Analysis };

  // The dates alone, whatever the status: age unknown, overdue or valid.
  static Verdict byDates(const Adjustment& adjustment, bool followedByEarlierStamp, int32_t frequencyDays,
                         double judgedAt, Moment moment);
  // The whole answer now (the kit window): the stored facts are read.
  static Verdict judgeNow(platform::db::Connection& connection, const Adjustment& adjustment, int32_t frequencyDays,
                          double now);
  // The answer for a stored result, judged at its analysis: what its calculation decided with the same
  // rule stands (a result stored as adjustment overdue stays overdue), else the calendar days.
  static Verdict judgeStoredResult(int32_t resultStatus, const std::optional<Adjustment>& adjustment,
                                   int32_t frequencyDays, double analysedAt);
  // The moment a stored result is judged at: its analysis, or its creation when it was never analysed
  // (0); nothing when neither is known.
  static std::optional<double> momentOf(const QVariant& analysedAt, const QVariant& createdAt);
};

}  // namespace strongbox
