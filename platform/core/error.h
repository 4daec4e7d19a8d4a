#pragma once
// The one exception type of the system: a signed 32-bit error number, the call trail in the source
// and the description. Procedures catch, append their place to the trail and raise again.
#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace platform {

// Numbers of the runtime that callers and stored data rely on.
namespace RuntimeError {
inline constexpr int32_t InvalidProcedureCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t DivisionByZero = 11;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t ObjectVariableNotSet = 91;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t ItemNotFound = 327;
inline constexpr int32_t ActionNotSupported = 445;
inline constexpr int32_t KeyAlreadyAssociated = 457;
}  // namespace RuntimeError

// Object errors are 0x80040000 plus an offset; as stored and compared they are negative 32-bit numbers.
inline constexpr int32_t kObjectErrorBase = static_cast<int32_t>(0x80040000u);
constexpr int32_t objectError(uint32_t fullCode) { return static_cast<int32_t>(fullCode); }
constexpr int32_t objectErrorOffset(int32_t offset) { return kObjectErrorBase + offset; }
constexpr bool isObjectError(int32_t number) {
  return static_cast<uint32_t>(number) >= 0x80040000u && static_cast<uint32_t>(number) <= 0x8004FFFFu;
}

class Error : public std::exception {
 public:
  Error(int32_t number, QString source, QString description);
  // An error of the runtime with its usual description.
  static Error runtime(int32_t number, const QString& source = {});

  int32_t number() const { return m_number; }
  const QString& source() const { return m_source; }
  const QString& description() const { return m_description; }
  const char* what() const noexcept override { return m_what.c_str(); }

  // "|Class::Procedure" appended to the source.
  Error& addTrail(const QString& className, const QString& procedure);
  // "|Class::Procedure(ADOError)-description" for procedures that work on the database.
  Error& addDatabaseTrail(const QString& className, const QString& procedure, const QString& dbDescription);
  // " | Class::Procedure" for the libraries that join their trail with a spaced bar.
  Error& addSpacedTrail(const QString& className, const QString& procedure);
  void setSource(const QString& source);

 private:
  void refreshWhat();
  int32_t m_number;
  QString m_source;
  QString m_description;
  std::string m_what;
};

// The usual description of an old-runtime error number ("Overflow", "Division by zero", ...).
QString runtimeErrorDescription(int32_t number);

// Trail texts for places that build a source without an exception at hand.
QString trailEntry(const QString& className, const QString& procedure);
QString databaseTrailEntry(const QString& className, const QString& procedure, const QString& dbDescription);
QString spacedTrailEntry(const QString& className, const QString& procedure);
// Class-first form of the event-driven libraries: "Main|" + procedure + "|" + inner source.
QString classFirstSource(const QString& className, const QString& procedure, const QString& innerSource);

}  // namespace platform
