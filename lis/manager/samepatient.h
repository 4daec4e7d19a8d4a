#pragma once
// The one comparison of a patient: whether two records (an order of the LIS, an order row, a sample's
// patient) are of one patient, or of two. Every road that asks (an order held for another patient, a
// copy, a cancellation, the waiting sample a new order joins, the order a result is linked to) asks
// here, as SQL over its own columns, so they cannot disagree.
//
// Each of patient id, last name and first name compares without blanks at either end and without
// regard to case, for every letter ('MÜLLER' is 'Müller'; the connection's vl_casefold, not the
// database's NOCASE, which folds A to Z alone). A value left empty on either side names
// nobody, so it differs from nothing: an order that leaves out the name (a LIS that names the patient
// once) is of the patient its id names. Two records are
//   - of the same patient when both give the id, the ids are equal and no name both give differs;
//   - of two patients when a value both give differs;
//   - neither, when one of them gives no id and no name both give differs (a sample made by hand
//     without a patient id): such a sample is no patient's, and holds no order back either.
#include <QString>

namespace hostlink {

class SamePatient {
 public:
  // The columns or bound parameters that hold one record's patient, as SQL expressions.
  struct Columns {
    QString id;
    QString lastName;
    QString firstName;
  };
  // SQL that is true when the two records are of the same patient.
  static QString sql(const Columns& one, const Columns& other);
  // SQL that is true when the two records are of two patients.
  static QString otherSql(const Columns& one, const Columns& other);

 private:
  static QString given(const QString& value);
  static QString equal(const QString& one, const QString& other);
  static QString differs(const QString& one, const QString& other);
};

}  // namespace hostlink
