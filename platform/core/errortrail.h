#pragma once
// Runs a procedure's body and, when an Error leaves it, appends the procedure's step to the error's
// source before raising it again: the catch-and-re-raise that every procedure of the libraries does.
#include "platform/core/error.h"

#include <QString>
#include <utility>

namespace platform {

class ErrorTrail {
 public:
  enum class Step {
    Plain,     // "|Class::Procedure"
    Database,  // "|Class::Procedure(ADOError)-description"
    Described  // "|Class::Procedure-description"
  };

  explicit ErrorTrail(QString className) : m_className(std::move(className)) {}

  template <typename Body>
  decltype(auto) run(const char* procedure, Step step, Body&& body) const {
    try {
      return std::forward<Body>(body)();
    } catch (Error& error) {
      append(error, QString::fromLatin1(procedure), step);
      throw;
    }
  }
  template <typename Body>
  decltype(auto) plain(const char* procedure, Body&& body) const {
    return run(procedure, Step::Plain, std::forward<Body>(body));
  }
  template <typename Body>
  decltype(auto) database(const char* procedure, Body&& body) const {
    return run(procedure, Step::Database, std::forward<Body>(body));
  }

  void append(Error& error, const QString& procedure, Step step) const {
    switch (step) {
      case Step::Plain: error.addTrail(m_className, procedure); break;
      case Step::Database: error.addDatabaseTrail(m_className, procedure, error.description()); break;
      case Step::Described:
        error.setSource(error.source() + trailEntry(m_className, procedure) + QStringLiteral("-") +
                        error.description());
        break;
    }
  }

 private:
  QString m_className;
};

}  // namespace platform
