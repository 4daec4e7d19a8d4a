/*
 * Turns what the proxy publishes into one text line each. `recordLine` starts with the event's
 * name and, when given, its sequence number. For a type with a meta-object it then walks that
 * type's own properties in declaration order: each value is formatted by `valueText` and passed
 * through `escaped`, and any other value is printed whole. `errorLine` shows the number as eight
 * hex digits with the meaning taken from `instrument::ErrorTexts`, then the escaped source and
 * additional text.
 */
#include "tools/ipwatch/recordprinter.h"

#include "instrument/datatype.h"
#include "instrument/errortexts.h"

#include <QMetaProperty>
#include <QStringList>

namespace ipwatch {

namespace {
// Ids 0 to 7 index the name table. Any other id, such as 9, prints as "Event9", so an unknown
// record is still shown.
QString eventName(int32_t eventId) {
  static const char* const kNames[] = {"ReagentVolume", "ScreenInfo",           "TempInfo",   "ResultInfo",
                                       "ReagentInfo",   "DownloadFileProgress", "RawMessage", "CMESSAGE"};
  if (eventId >= 0 && eventId < 8) return QString::fromLatin1(kNames[eventId]);
  return QStringLiteral("Event%1").arg(eventId);
}

}  // namespace

QString RecordPrinter::escaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // The backslash is escaped too, so a real backslash in the line ("\x5c") cannot be mistaken
    // for an escape that this function wrote.
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('\\')) {
      out.append(c);
    } else {
      // The field width is a minimum, so ESC becomes "\x1b" and a character above 0xFF keeps all
      // its digits (U+263A gives "\x263a").
      out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
    }
  }
  return out;
}

QString RecordPrinter::valueText(const QVariant& value) {
  // The tube list is tested before the generic list branch so each tube prints as code/assay/lot,
  // for example {254, 1, 2} gives "254/1/2".
  if (value.metaType() == QMetaType::fromType<QList<instrument::typeLoadTube>>()) {
    QStringList tubes;
    for (const instrument::typeLoadTube& tube : value.value<QList<instrument::typeLoadTube>>()) {
      tubes.append(QStringLiteral("%1/%2/%3").arg(tube.nTubeCode).arg(tube.nAssayNumber).arg(tube.nAssayLot));
    }
    return tubes.join(QLatin1Char(','));
  }
  // A string is kept whole rather than taken as a list. An array such as twelve PMT counts joins
  // as "1,2,…,12".
  if (value.canConvert<QVariantList>() && value.metaType() != QMetaType::fromType<QString>()) {
    QStringList items;
    for (const QVariant& item : value.value<QVariantList>()) items.append(item.toString());
    return items.join(QLatin1Char(','));
  }
  return value.toString();
}

QString RecordPrinter::recordLine(int32_t eventId, const QVariant& data, std::optional<int> sequence) {
  const QString head = sequence ? eventName(eventId) + QStringLiteral(" seq=%1").arg(*sequence) : eventName(eventId);
  const QMetaObject* meta = data.metaType().metaObject();
  // A value without a meta-object, such as the int16 50 of a download progress, gives
  // "DownloadFileProgress 50".
  if (!meta) return head + QLatin1Char(' ') + escaped(data.toString());
  QStringList fields;
  // Starting at `propertyOffset` prints only the type's own properties, not inherited ones.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    fields.append(QStringLiteral("%1=%2").arg(QLatin1String(property.name()),
                                              escaped(valueText(property.readOnGadget(data.constData())))));
  }
  return head + QLatin1Char(' ') + fields.join(QLatin1Char(' '));
}

QString RecordPrinter::errorLine(const platform::ErrorEventData& error) {
  // The cast to unsigned makes a negative int32 print as eight hex digits, for example "80047761",
  // rather than with a minus sign. The meaning text is not escaped, but the source and additional
  // text are.
  return QStringLiteral("Error 0x%1 (%2) source=\"%3\" additional=\"%4\"")
      .arg(static_cast<uint32_t>(error.Number), 8, 16, QLatin1Char('0'))
      .arg(instrument::ErrorTexts::text(error), escaped(error.Source), escaped(error.AdditionalString));
}

}  // namespace ipwatch
