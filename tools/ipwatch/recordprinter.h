#pragma once
// One line of text for each thing the proxy publishes: the record's event name and its fields by
// name, or an error record. Text from the line is shown with its control bytes escaped.
#include "platform/core/eventchannel.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace ipwatch {

class RecordPrinter {
 public:
  // A record of a status message carries that message's sequence number as the field seq.
  static QString recordLine(int32_t eventId, const QVariant& data, std::optional<int> sequence = std::nullopt);
  // The number in hex, what it means, then source and additional text.
  static QString errorLine(const platform::ErrorEventData& error);
  // Printable ASCII stays, every other character becomes \xNN.
  static QString escaped(const QString& text);

 private:
  static QString valueText(const QVariant& value);
};

}  // namespace ipwatch
