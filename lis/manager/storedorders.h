#pragma once
// What the main database already holds for an order the LIS sends: the same order stored before (in
// this message or an earlier one, still open or answered), another patient stored under its
// accession number, and the open orders a cancellation takes off the worklist. Every value the LIS
// sent reaches SQL bound.
//
// An order is the same as a stored one when its accession number, test, sample kind, patient id and
// requested date and time are; an order still open (no result claimed it, or the one that did has not
// ended) is also met by a copy with another requested time from a later message, which is the LIS
// sending its download again, not a new order. A stored patient conflicts with an order's when it is
// of the same accession number and another patient id, or the same id with another name; a value
// stored empty conflicts with nothing.
#include <QString>
#include <cstdint>
#include <memory>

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
    int orders = 0;   // open order rows taken off
    int samples = 0;  // waiting samples, never measured, taken off as they had no open order left
  };

  explicit StoredOrders(std::shared_ptr<platform::db::Connection> db) : m_db(std::move(db)) {}

  // `lastRowBeforeMessage`: the last order row stored before the running message began.
  Copy copyOf(const OrderKey& order, qint64 lastRowBeforeMessage) const;
  // The stored patient of the order's accession that is not the order's patient, as "id (last,first)";
  // empty when there is none (or the order is of a QC kind, whose accession is its QC code).
  QString otherPatient(const OrderKey& order) const;
  // In one transaction: takes the order's open rows off and, with them, every waiting sample of its
  // accession, kind and patient that has no result and no open order left. Raises the database's error
  // and changes nothing.
  Cancelled cancel(const OrderKey& order);

 private:
  std::shared_ptr<platform::db::Connection> m_db;
};

}  // namespace hostlink
