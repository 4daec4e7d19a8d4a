#pragma once
// What the main database already holds for an order the LIS sends: the same order stored before (in
// this message or an earlier one, still open or answered), another patient stored under its
// accession number, and the open orders a cancellation takes off the worklist. Every value the LIS
// sent reaches SQL bound.
//
// An order is the same as a stored one when its accession number, test, sample kind, patient id and
// requested date and time are; an order still open (no result claimed it, or the one that did has not
// ended) is also met by a copy with another requested time from a later message, which is the LIS
// sending its download again, not a new order. Whether a stored row or sample is of the order's
// patient is SamePatient's one comparison: a value left empty on either side conflicts with nothing.
//
// A cancellation comes too late when a sample of its order that has not finished is already in the
// lab's hands: given a cup, under way on the analyser, or with a result. Then nothing is changed, so
// that what the sample measures is linked to its order and sent with its accession number.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform::db {
class Connection;
}

namespace hostlink {

struct OrderKey {
  QString accession;
  QString test;
  int16_t sampleKind = 0;  // enumSampleType: 1 patient, 2 control, 3 adjustor, 4 verifier
  QString patientId;
  QString lastName;
  QString firstName;
  QString requested;  // the order's requested date and time as the LIS wrote it
};

class StoredOrders {
 public:
  enum class Copy {
    None,           // a new order
    InThisMessage,  // the same order came earlier in the running message
    Open,           // stored by an earlier message and still open
    Answered        // stored by an earlier message and its result has ended
  };
  struct Cancelled {
    // The sample that made the cancellation too late.
    struct Sample {
      int cup = 0;
      int status = 0;
      int results = 0;
      int acknowledged = 0;  // of its results, those the LIS acknowledged
    };
    int orders = 0;   // open order rows taken off
    int samples = 0;  // waiting samples, never given a cup nor measured, taken off as they had no open order left
    std::optional<Sample> tooLate;  // set: nothing was changed
  };

  explicit StoredOrders(std::shared_ptr<platform::db::Connection> db) : m_db(std::move(db)) {}

  // `lastRowBeforeMessage`: the last order row stored before the running message began.
  Copy copyOf(const OrderKey& order, qint64 lastRowBeforeMessage) const;
  // The stored patient of the order's accession that is not the order's patient, as "id (last,first)";
  // empty when there is none (or the order is of a QC kind, whose accession is its QC code).
  QString otherPatient(const OrderKey& order) const;
  // In one transaction: takes the order's open rows off and, with them, every waiting sample of its
  // accession, kind and patient that has no cup, no result and no open order left; changes nothing
  // when a sample of the order is in the lab's hands (tooLate). Raises the database's error and
  // changes nothing.
  Cancelled cancel(const OrderKey& order);
  // The open rows of the order take `priority` when theirs differs; returns what they had ("(none)"
  // for an empty one), or empty text when nothing changed.
  QString takePriority(const OrderKey& order, const QString& priority);
  // The lowest status of the order's samples (its accession, kind and patient) that have not
  // finished; none when there is no such sample.
  std::optional<int> openSampleStatus(const OrderKey& order) const;

 private:
  std::shared_ptr<platform::db::Connection> m_db;
};

}  // namespace hostlink
