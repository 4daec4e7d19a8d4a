#pragma once
// What crosses the LIS manager's edge: its events on the LIS event channel, the error record of
// events 1 and 7, and its error numbers (one block; the texts are in the languages database under
// the number less 0x80040200).
#include "platform/core/error.h"

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace hostlink {

enum enumManagerEvents : int32_t {
  LIS_MGR_EVENT_ERROR = 1,
  LIS_MGR_EVENT_BEGIN_DATA_RECEIVE = 2,
  LIS_MGR_EVENT_END_DATA_RECEIVE = 3,
  LIS_MGR_EVENT_TERM_NORMAL = 4,  // never published
  LIS_MGR_EVENT_QUERY_FOUND = 5,
  LIS_MGR_EVENT_QUERY_NOT_FOUND = 6,
  LIS_MGR_EVENT_QUERY_ERROR = 7,
  LIS_MGR_EVENT_SUCCESSFUL_SENDS = 8
};

enum enumLISMgrCommandErrors : int32_t {
  LIS_MGR_ERROR_LIS_IN_SESSION = platform::objectError(0x80047CBCu),
  LIS_MGR_ERROR_NO_LIS_TEST_MODE = platform::objectError(0x80047CCDu)
};

enum enumManagerErrors : int32_t {
  LIS_MGR_ERROR_NO_RESULTS = platform::objectError(0x80047CBDu),
  LIS_MGR_ERROR_LIS_UNAVAILABLE = platform::objectError(0x80047CBEu),
  LIS_MGR_ERROR_TERM_CODE_UNKNOWN_ERROR = platform::objectError(0x80047CBFu),
  LIS_MGR_ERROR_TERM_CODE_QUERY_ERROR = platform::objectError(0x80047CD0u),
  LIS_MGR_ERROR_TERM_CODE_INVALID = platform::objectError(0x80047CC0u),
  LIS_MGR_ERROR_UNHANDLED = platform::objectError(0x80047CCFu)
};

// Numbers without an enumeration of their own.
inline constexpr int32_t LIS_MGR_ERROR_HEADER_PASSWORD = platform::objectError(0x80047CC1u);
inline constexpr int32_t LIS_MGR_ERROR_HEADER_RECEIVER_ID = platform::objectError(0x80047CC3u);
inline constexpr int32_t LIS_MGR_ERROR_PATIENT_ID_EMPTY = platform::objectError(0x80047CC4u);
inline constexpr int32_t LIS_MGR_ERROR_PATIENT_ID_TOO_LONG = platform::objectError(0x80047CC5u);
inline constexpr int32_t LIS_MGR_ERROR_SPECIMEN_ID_EMPTY = platform::objectError(0x80047CC6u);
inline constexpr int32_t LIS_MGR_ERROR_SPECIMEN_ID_TOO_LONG = platform::objectError(0x80047CC7u);
inline constexpr int32_t LIS_MGR_ERROR_ADJUSTOR_NOT_FOUND = platform::objectError(0x80047CC8u);
inline constexpr int32_t LIS_MGR_ERROR_CONTROL_NOT_FOUND = platform::objectError(0x80047CC9u);
inline constexpr int32_t LIS_MGR_ERROR_ADJUSTOR_NOT_NUMERIC = platform::objectError(0x80047CCAu);
inline constexpr int32_t LIS_MGR_ERROR_CONTROL_LEVEL_NOT_NUMERIC = platform::objectError(0x80047CCBu);
// A note, not a failure: the LIS sent an order that is stored and still open again; it is not stored twice.
inline constexpr int32_t LIS_MGR_NOTE_ORDER_SENT_AGAIN = platform::objectError(0x80047CD1u);
// (0x80047CD2: results left unanswered by a stopped host were booked as sent; no longer raised, its text
// stays for the events logged before.)
// A message of results went out to the LIS whole and its acknowledgement never came (lost on the line, or
// the host stopped before it): those results are sent again, in this run or at the next start, and the LIS
// may receive them twice. The note names them.
inline constexpr int32_t LIS_MGR_NOTE_UNANSWERED_SENT_AGAIN = platform::objectError(0x80047CD3u);
// The LIS sent an order again whose result has ended: not stored, no sample, nothing measured twice.
inline constexpr int32_t LIS_MGR_NOTE_ANSWERED_ORDER_SENT_AGAIN = platform::objectError(0x80047CD4u);
// One message carried the same order twice: it is stored once.
inline constexpr int32_t LIS_MGR_NOTE_ORDER_TWICE_IN_MESSAGE = platform::objectError(0x80047CD5u);
// An order names another patient than the one stored for its accession: held (not stored), both named.
inline constexpr int32_t LIS_MGR_NOTE_ORDER_OTHER_PATIENT = platform::objectError(0x80047CD6u);
// The LIS cancelled an open order: it is off the worklist (and its waiting sample, left without an order).
inline constexpr int32_t LIS_MGR_NOTE_ORDER_CANCELLED = platform::objectError(0x80047CD7u);
// The LIS cancelled an order that is not stored or no longer open: nothing changed.
inline constexpr int32_t LIS_MGR_NOTE_CANCELLED_ORDER_UNKNOWN = platform::objectError(0x80047CD8u);
// The LIS cancelled an order whose sample is already in the lab's hands (given a cup, on the analyser or
// measured): too late, nothing changed; its results are sent with its accession number.
inline constexpr int32_t LIS_MGR_NOTE_CANCELLED_TOO_LATE = platform::objectError(0x80047CD9u);
// The LIS sent an open order again with another priority: the new priority is taken.
inline constexpr int32_t LIS_MGR_NOTE_ORDER_PRIORITY_TAKEN = platform::objectError(0x80047CDAu);
// The settings store names a character set of the LIS that is neither Latin-1 nor UTF-8: StartLIS raises
// it and the LIS is not started (a name read in another character set than the LIS's would be another name).
inline constexpr int32_t LIS_MGR_ERROR_CHARACTER_SET = platform::objectError(0x80047CDBu);

// The data of LIS events 1 and 7.
struct typeErrorInfo {
  int32_t Number = 0;
  QString Source;
  QString AdditionalString;
};

}  // namespace hostlink

Q_DECLARE_METATYPE(hostlink::typeErrorInfo)
