#pragma once
// How result calculation reports: no operation raises to its caller; each publishes its failure as an
// error event (9) on the creator's error channel with the source "Main|", the procedure, "|" and the
// inner trail, and returns its default. A refused report raises 0x80047BE0 and a missing channel 91,
// which travel to the next handler out, and finally to the caller when every report is refused.
#include "platform/core/error.h"
#include "platform/core/eventchannel.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace reckoner {

class ErrorPublisher {
 public:
  // The class name that starts every published source; the home screen layer publishes as "HomeMain".
  explicit ErrorPublisher(QString className = QStringLiteral("Main")) : m_className(std::move(className)) {}

  void setChannel(std::shared_ptr<platform::IEventChannel> channel) { m_channel = std::move(channel); }
  const std::shared_ptr<platform::IEventChannel>& channel() const { return m_channel; }

  // The public ErrorChannel operation: number, class name, "|" + source, additional text, as event 9.
  void publish(int32_t number, const QString& source, const QString& additional) const;
  // The handler rule for a caught error: class name, "|" + procedure + "|" + the error's own source.
  void publishCaught(const QString& procedure, const platform::Error& error,
                     const QString& additional = QString()) const;
  // The same for an exception that is not ours (a subscript out of range in a step): published in the
  // library's terms (platform::foreignError) with what it says, and counted as a handling failure.
  void publishForeign(const QString& procedure, const std::exception& exception) const;

  // Raises one of the library's own numbers (its trail starts with the library's name).
  [[noreturn]] static void raise(int32_t number);

  // How many caught errors left what was being handled not whole: failures of the database engine
  // itself (I/O, a full disk, a lock not granted, a statement it could not run, a transaction it
  // rolled back) and exceptions that are not ours (a step cut short anywhere): a unit of writes that
  // saw one is not kept. A row refused by a constraint or gone meanwhile is not counted: the road has
  // its own answer to those.
  uint64_t handlingFailures() const { return m_handlingFailures; }

  // Runs a procedure body under the handler rule: a caught error (ours or any other exception) is
  // published and the fallback returned. An error of the report itself leaves to the caller.
  template <typename Result, typename Body>
  Result guard(const QString& procedure, Result fallback, Body&& body) const {
    try {
      return std::forward<Body>(body)();
    } catch (const platform::Error& error) {
      publishCaught(procedure, error);
      return fallback;
    } catch (const std::exception& exception) {
      publishForeign(procedure, exception);
      return fallback;
    }
  }
  template <typename Body>
  void guard(const QString& procedure, Body&& body) const {
    try {
      std::forward<Body>(body)();
    } catch (const platform::Error& error) {
      publishCaught(procedure, error);
    } catch (const std::exception& exception) {
      publishForeign(procedure, exception);
    }
  }

 private:
  void publishFull(int32_t number, const QString& fullSource, const QString& additional) const;
  QString m_className;
  std::shared_ptr<platform::IEventChannel> m_channel;
  mutable uint64_t m_handlingFailures = 0;
};

}  // namespace reckoner
