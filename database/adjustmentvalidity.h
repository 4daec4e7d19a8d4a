#pragma once
// Whether a kit adjustment may stand for a result: the one answer that the result's status, the
// adjustment warning, the report's ADJ and HADJ flags, the LIS send rule and the kit window all take.
//
// An accepted adjustment (status 10) is valid through the whole calendar day on which its frequency
// runs out and overdue from the next day. Calendar days are counted in one zone: the zone of the moment
// judged, into which the adjustment's moment is taken (a PC whose zone changed since the adjustment
// counts its days as the lab's calendar now runs). Before and after are judged on the moments the rows
// keep beside their stamps (seconds since the epoch, UTC: summer time does not move them); a row made
// before they were kept has none, and is judged by its local stamps.
//
// Its age is only known while its stamps can be trusted: an adjustment made later than the moment it
// is judged at, or followed in the order of making by a row of its own kit stamped before it was made,
// was stamped by a clock that was wrong at one of the two. How old it really is nobody can tell, so it
// stays overdue until the kit is adjusted again. A step of the clock no larger than a time sync makes
// says nothing about an age counted in days and is no such fact; another kit's rows never are.
#include "platform/core/timesync.h"

#include <QVariant>

#include <cstdint>
#include <optional>

namespace platform::db {
class Connection;
}

namespace strongbox {

class AdjustmentValidity {
 public:
  // A stamp earlier than another by no more than a time sync's step is taken as made at the same time;
  // only a larger step back tells of a clock that was set wrong (platform::TimeSync owns the bound).
  static constexpr int64_t kLargestTimeSyncStepSeconds = platform::TimeSync::kLargestStepSeconds;

  // A time as a row keeps it: the local wall time (a day count, as reports print it) and, where the
  // row has it, the same moment in seconds since the epoch (UTC).
  struct Stamp {
    Stamp(double localDayCount = 0.0, std::optional<int64_t> utcSeconds = std::nullopt)  // NOLINT: a bare day count is a stamp
        : local(localDayCount), utc(utcSeconds) {}
    double local = 0.0;
    std::optional<int64_t> utc;

    // The clock now, both ways.
    static Stamp now();
    // Read from a day-count column and its moment column (Null: none).
    static Stamp fromColumns(const QVariant& local, const QVariant& utc);
  };
  // Seconds from `from` to `to`: by their moments when both have one, else by their local stamps.
  static double secondsBetween(const Stamp& from, const Stamp& to);
  // `later` is later than `earlier` by more than a time sync's step (and, between local stamps, summer
  // time's repeated hour).
  static bool clearlyLater(const Stamp& later, const Stamp& earlier);
  // A moment's local day count in the zone `reference` was stamped in: the zone the PC has now when its
  // offset at the reference's moment is the reference's own, else the reference's offset. A stamp
  // without a moment, or a reference without one, keeps its own local day count.
  static double localInZoneOf(const Stamp& stamp, const Stamp& reference);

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
    std::optional<int64_t> stampedUtc;  // their moments (AdjustmentMoments), where kept
    std::optional<int64_t> createdUtc;

    Stamp stamped() const { return {stampedAt, stampedUtc}; }
    Stamp created() const { return {createdAt, createdUtc}; }
    // The moment it was made, by its own stamps: the earlier of the two that are set.
    Stamp madeAt() const;
    // The later of the two that are set: it existed, ended or not, from then on.
    Stamp lastStamp() const;
  };

  // The columns an adjustment is read from, in the order fromRow takes them: a select list over
  // AdjustmentHistories (no alias), for a query of the caller's own.
  static QString columns();
  // The adjustment of the key, or nothing when there is no such row.
  static std::optional<Adjustment> read(platform::db::Connection& connection, int32_t adjustmentId);
  // The adjustment of the key with, in the same read, the moment of a stored result's analysis (none
  // when the result keeps none or resultId is 0), or nothing when there is no such adjustment.
  struct AdjustmentAndAnalysis {
    Adjustment adjustment;
    std::optional<int64_t> analysedUtc;
  };
  static std::optional<AdjustmentAndAnalysis> readWithAnalysis(platform::db::Connection& connection,
                                                               int32_t adjustmentId, int32_t resultId);
  // Read from a row of columns() (Null counts as 0, a Null moment as none).
  static Adjustment fromRow(const QVariantList& row, qsizetype first = 0);
  // Read from the columns AdjHist_ID, AdjHist_KitsID, AdjHist_CalibrationStatus, AdjHist_CalibrationDate,
  // AdjHist_TimeCreated (Null counts as 0), without moments.
  static Adjustment fromColumns(const QVariant& id, const QVariant& kitId, const QVariant& status,
                                const QVariant& stampedAt, const QVariant& createdAt);

  // A select list item over Results (no alias): the moment of the result's analysis (Null: none kept).
  static QString analysisMomentColumn();
  // The moment of a stored result's analysis, where kept.
  static std::optional<int64_t> analysisMomentOf(platform::db::Connection& connection, int32_t resultId);

  // Calendar days: valid through the whole day on which the frequency runs out.
  static bool withinFrequency(double stampedAt, int32_t frequencyDays, double judgedAt);
  // The last moment of that day (one second before the next midnight).
  static double lastValidMoment(double stampedAt, int32_t frequencyDays);
  // Stored facts that the adjustment's stamps are wrong: a later adjustment of its kit (by key) created
  // or stamped clearly before this one was made, or a result judged with this adjustment analysed
  // clearly before it. One statement asks both.
  static bool followedByEarlierStamp(platform::db::Connection& connection, const Adjustment& adjustment);
  // The one statement it runs (for a check of its plan).
  static QString followedByEarlierStampQuery();
  // The report's HADJ: the adjustment ended after the analysis it stands for (a result held while it
  // ran), by their moments where both are kept, and by more than a time sync's step.
  static bool datedAfterAnalysis(const Adjustment& adjustment, const Stamp& analysedAt);

  // What a judgement is made at. A result's analysis may come before its adjustment ended (a result held
  // while the adjustment ran) but never before it began; now never comes before either.
  enum class Moment { Now, Analysis };

  // The dates alone, whatever the status: age unknown, overdue or valid.
  static Verdict byDates(const Adjustment& adjustment, bool followedByEarlierStamp, int32_t frequencyDays,
                         const Stamp& judgedAt, Moment moment);
  // The whole answer now (the kit window): the stored facts are read.
  static Verdict judgeNow(platform::db::Connection& connection, const Adjustment& adjustment, int32_t frequencyDays,
                          const Stamp& now);
  // The answer for a stored result, judged at its analysis: what its calculation decided with the same
  // rule stands (a result stored as adjustment overdue stays overdue), else the calendar days.
  static Verdict judgeStoredResult(int32_t resultStatus, const std::optional<Adjustment>& adjustment,
                                   int32_t frequencyDays, const Stamp& analysedAt);
  // The calendar days between the adjustment's end and a moment, both read in that moment's zone.
  static bool withinFrequencyAt(const Adjustment& adjustment, int32_t frequencyDays, const Stamp& judgedAt);
  // The moment a stored result is judged at: its analysis, or its creation when it was never analysed
  // (0); nothing when neither is known.
  static std::optional<double> momentOf(const QVariant& analysedAt, const QVariant& createdAt);
};

}  // namespace strongbox
