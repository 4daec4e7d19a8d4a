/*
 * Turns a TubeModelState into compact JSON text and reads such text back, checking every field on
 * the way in. write builds one object holding the form number, the mode, the three position lists,
 * the sample being loaded, the sequence counters, the carousel and, from form 2, the kit waits.
 * read parses the text, accepts only forms kFirstVersionRead to kVersion and only the caller's
 * mode, then rebuilds each part in turn. The helpers throw Unreadable at the first missing or
 * mistyped key. read catches it and returns no state, together with a sentence naming where
 * reading stopped.
 */
#include "home/tubemodelrecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace frontdesk {

namespace {

// A tube equal to a default DisplayTube is written as null, and readTube turns null back into a
// default tube, so empty positions stay empty across a round trip. Every other tube is written
// under the same key names that readTube expects.
QJsonValue tubeValue(const DisplayTube& tube) {
  // An empty position is what a new tube object is.
  if (tube == DisplayTube()) return QJsonValue::Null;
  return QJsonObject{{QStringLiteral("IsCup"), tube.IsCup},
                     {QStringLiteral("ResultID"), tube.ResultID},
                     {QStringLiteral("TempStatus"), tube.TempStatus},
                     {QStringLiteral("ReplicateNum"), tube.ReplicateNum},
                     {QStringLiteral("SampleID"), tube.SampleID},
                     {QStringLiteral("KitID"), tube.KitID},
                     {QStringLiteral("SampleCup"), tube.SampleCup},
                     {QStringLiteral("TestName"), tube.TestName},
                     {QStringLiteral("TestColor"), tube.TestColor},
                     {QStringLiteral("TestUnitLot"), tube.TestUnitLot},
                     {QStringLiteral("ReagentLot"), tube.ReagentLot},
                     {QStringLiteral("KitLot"), tube.KitLot},
                     {QStringLiteral("SampleType"), tube.SampleType},
                     {QStringLiteral("Accession"), tube.Accession},
                     {QStringLiteral("FirstName"), tube.FirstName},
                     {QStringLiteral("LastName"), tube.LastName},
                     {QStringLiteral("ControlName"), tube.ControlName},
                     {QStringLiteral("Status"), tube.Status},
                     {QStringLiteral("Cycles"), tube.Cycles},
                     {QStringLiteral("CyclesToGo"), tube.CyclesToGo},
                     {QStringLiteral("TestID"), tube.TestID},
                     {QStringLiteral("ReagentPosition"), tube.ReagentPosition}};
}

// Writes one entry per position, in order, taken from each position's held tube alone.
// readPositions gives each position a fresh shared tube of its own when reading.
QJsonArray positionsValue(const std::vector<TubeModelState::Position>& positions) {
  QJsonArray array;
  for (const auto& position : positions) array.append(tubeValue(position.held));
  return array;
}

// What a stored text lacks, in words; thrown out of the reading.
struct Unreadable {
  // A whole clause naming the place and the key, for example "the model has no version", which
  // read hands back as its problem text.
  QString problem;
};

// Wraps one JSON object together with a phrase for where it sits, used in every message. Each
// accessor first requires the key to be present through value, then checks the type, so both
// faults are told apart.
class Reader {
 public:
  Reader(const QJsonObject& object, QString where) : m_object(object), m_where(std::move(where)) {}

  // Only an absent key counts as missing; a key that is present with null comes back as null,
  // which readTube and readCarousel take to mean "empty".
  QJsonValue value(const char* key) const {
    const QJsonValue found = m_object.value(QLatin1String(key));
    if (found.isUndefined()) throw Unreadable{QStringLiteral("%1 has no %2").arg(m_where, QLatin1String(key))};
    return found;
  }
  template <typename Integer>
  Integer integer(const char* key) const {
    const QJsonValue found = value(key);
    // The NaN fallback keeps non-numbers out of the range test. The isDouble check also rejects
    // them, so a JSON true is refused rather than read as 1.
    const double number = found.toDouble(std::nan(""));
    // Refuses fractions and values outside Integer's range. For uint8_t, 255 passes, while 256, -1
    // and 3.5 are all rejected.
    if (!found.isDouble() || std::floor(number) != number ||
        number < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        number > static_cast<double>(std::numeric_limits<Integer>::max()))
      throw Unreadable{QStringLiteral("%1 holds no whole number of its range in %2").arg(m_where, QLatin1String(key))};
    return static_cast<Integer>(number);
  }
  QString text(const char* key) const {
    const QJsonValue found = value(key);
    if (!found.isString()) throw Unreadable{QStringLiteral("%1 holds no text in %2").arg(m_where, QLatin1String(key))};
    return found.toString();
  }
  bool truth(const char* key) const {
    const QJsonValue found = value(key);
    if (!found.isBool()) throw Unreadable{QStringLiteral("%1 holds no true or false in %2").arg(m_where, QLatin1String(key))};
    return found.toBool();
  }
  QJsonObject object(const char* key) const {
    const QJsonValue found = value(key);
    if (!found.isObject()) throw Unreadable{QStringLiteral("%1 holds no object in %2").arg(m_where, QLatin1String(key))};
    return found.toObject();
  }

 private:
  QJsonObject m_object;
  QString m_where;
};

// where names the position in messages, for example "incubator position 3". A null value gives a
// default tube, and any other non-object is refused.
DisplayTube readTube(const QJsonValue& value, const QString& where, int version) {
  DisplayTube tube;
  if (value.isNull()) return tube;
  if (!value.isObject()) throw Unreadable{QStringLiteral("%1 is neither a tube nor empty").arg(where)};
  const Reader r(value.toObject(), where);
  tube.IsCup = r.truth("IsCup");
  tube.ResultID = r.integer<int32_t>("ResultID");
  tube.TempStatus = r.integer<int32_t>("TempStatus");
  tube.ReplicateNum = r.integer<uint8_t>("ReplicateNum");
  tube.SampleID = r.integer<int32_t>("SampleID");
  tube.KitID = r.integer<int32_t>("KitID");
  tube.SampleCup = r.integer<int16_t>("SampleCup");
  tube.TestName = r.text("TestName");
  tube.TestColor = r.integer<int32_t>("TestColor");
  tube.TestUnitLot = r.integer<int16_t>("TestUnitLot");
  tube.ReagentLot = r.integer<int16_t>("ReagentLot");
  tube.KitLot = r.integer<int16_t>("KitLot");
  tube.SampleType = r.integer<int32_t>("SampleType");
  tube.Accession = r.text("Accession");
  tube.FirstName = r.text("FirstName");
  tube.LastName = r.text("LastName");
  tube.ControlName = r.text("ControlName");
  tube.Status = r.integer<int32_t>("Status");
  tube.Cycles = r.integer<uint8_t>("Cycles");
  tube.CyclesToGo = r.integer<uint8_t>("CyclesToGo");
  // Form 1 knew neither: no tube of it waits for its kit.
  if (version >= 2) {
    // These keys are looked up only for form 2 and later. A form 1 tube keeps the DisplayTube
    // defaults for both, even if the text happens to carry them.
    tube.TestID = r.integer<int16_t>("TestID");
    tube.ReagentPosition = r.integer<int16_t>("ReagentPosition");
  }
  return tube;
}

// The list must hold exactly count entries, the host's own size for that section. A record from a
// differently sized analyser is refused rather than cut short or padded. Positions are numbered
// from 1 in messages.
std::vector<TubeModelState::Position> readPositions(const Reader& model, const char* key, int count, int version) {
  const QJsonValue value = model.value(key);
  if (!value.isArray()) throw Unreadable{QStringLiteral("the model holds no list in %1").arg(QLatin1String(key))};
  const QJsonArray array = value.toArray();
  if (array.size() != count)
    throw Unreadable{QStringLiteral("%1 has %2 positions, not %3").arg(QLatin1String(key)).arg(array.size()).arg(count)};
  std::vector<TubeModelState::Position> positions;
  for (int i = 0; i < count; ++i) {
    const DisplayTube held =
        readTube(array.at(i), QStringLiteral("%1 position %2").arg(QLatin1String(key)).arg(i + 1), version);
    // Both the shared tube and held start as copies of the same tube as read.
    positions.push_back({std::make_shared<DisplayTube>(held), held});
  }
  return positions;
}

// No carousel is written as null, and readCarousel maps null back to nullopt. Each of the three
// lists is written as plain integers, in order.
QJsonValue carouselValue(const std::optional<instrument::typeReagentCarousel>& carousel) {
  if (!carousel) return QJsonValue::Null;
  const auto bytes = [](const QList<int16_t>& values) {
    QJsonArray array;
    for (const int16_t value : values) array.append(value);
    return array;
  };
  return QJsonObject{{QStringLiteral("nReagentControl"), bytes(carousel->nReagentControl)},
                     {QStringLiteral("nReagentNumber"), bytes(carousel->nReagentNumber)},
                     {QStringLiteral("nReagentLot"), bytes(carousel->nReagentLot)}};
}

// The carousel key must be present, though it may be null. Each of the three lists must have
// exactly kCarouselPositions entries.
std::optional<instrument::typeReagentCarousel> readCarousel(const Reader& model) {
  const QJsonValue value = model.value("carousel");
  if (value.isNull()) return std::nullopt;
  if (!value.isObject()) throw Unreadable{QStringLiteral("the model holds no carousel")};
  const QJsonObject object = value.toObject();
  const auto bytes = [&](const char* key) {
    const QJsonValue found = object.value(QLatin1String(key));
    if (!found.isArray() || found.toArray().size() != instrument::kCarouselPositions)
      throw Unreadable{QStringLiteral("the carousel holds no %1 positions in %2").arg(instrument::kCarouselPositions).arg(QLatin1String(key))};
    QList<int16_t> values;
    for (const QJsonValue& entry : found.toArray()) {
      // The fallback of -1 falls outside 0 to 255, so a non-number fails the range test as well.
      // Each entry must be whole and within 0 to 255 even though the field type is int16_t: 256,
      // -1 and 2.5 are all refused.
      const double number = entry.toDouble(-1);
      if (!entry.isDouble() || std::floor(number) != number || number < 0 || number > 255)
        throw Unreadable{QStringLiteral("the carousel holds a value that is no byte in %1").arg(QLatin1String(key))};
      values.append(static_cast<int16_t>(number));
    }
    return values;
  };
  instrument::typeReagentCarousel carousel;
  carousel.nReagentControl = bytes("nReagentControl");
  carousel.nReagentNumber = bytes("nReagentNumber");
  carousel.nReagentLot = bytes("nReagentLot");
  return carousel;
}

}  // namespace

// The enum fields of the current sample are written as int32 numbers, and read casts them back.
// kVersion and mode are stored so that read can refuse a record from another form or mode.
QString TubeModelRecord::write(const TubeModelState& state, int32_t mode) {
  const QJsonObject sample{{QStringLiteral("lSampleID"), state.currentSample.lSampleID},
                           {QStringLiteral("enSampleType"), static_cast<int32_t>(state.currentSample.enSampleType)},
                           {QStringLiteral("sAccessionNum"), state.currentSample.sAccessionNum},
                           {QStringLiteral("enStatus"), static_cast<int32_t>(state.currentSample.enStatus)},
                           {QStringLiteral("lDilution"), state.currentSample.lDilution}};
  const QJsonObject model{{QStringLiteral("version"), kVersion},
                          {QStringLiteral("mode"), mode},
                          {QStringLiteral("loadChain"), positionsValue(state.loadChain)},
                          {QStringLiteral("incubator"), positionsValue(state.incubator)},
                          {QStringLiteral("luminometer"), positionsValue(state.luminometer)},
                          {QStringLiteral("currentSample"), sample},
                          {QStringLiteral("currentSampleCup"), state.currentSampleCup},
                          {QStringLiteral("lastSampleSeq"), state.lastSampleSeq},
                          {QStringLiteral("lastSampleSeqHi"), state.lastSampleSeqHi},
                          {QStringLiteral("currentSampleId"), state.currentSampleId},
                          {QStringLiteral("previousSampleId"), state.previousSampleId},
                          {QStringLiteral("adjustmentInProgress"), state.adjustmentInProgress},
                          {QStringLiteral("loadChainEmpty"), state.loadChainEmpty},
                          {QStringLiteral("carousel"), carouselValue(state.carousel)},
                          {QStringLiteral("reagentPosition"), state.reagentPosition},
                          {QStringLiteral("kitWaits"), state.kitWaits.toJson()}};
  return QString::fromUtf8(QJsonDocument(model).toJson(QJsonDocument::Compact));
}

// Checks run in a fixed order: the JSON parses, the top level is an object, the form is known, the
// mode matches, and then every field is read. The first failure ends reading, and the result pairs
// nullopt with a clause beginning "it" or "its".
TubeModelRecord::Read TubeModelRecord::read(const QString& text, int32_t mode, int loadChainPositions,
                                            int incubatorPositions, int luminometerPositions) {
  QJsonParseError parsed{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parsed);
  if (parsed.error != QJsonParseError::NoError)
    return {std::nullopt, QStringLiteral("its text is no JSON (%1 at character %2)").arg(parsed.errorString()).arg(parsed.offset)};
  if (!document.isObject()) return {std::nullopt, QStringLiteral("its text holds no model")};
  try {
    const Reader model(document.object(), QStringLiteral("the model"));
    // The form is read first because it decides which keys must exist. With kVersion 2, a form 3
    // text is refused here before any other key is read.
    const int version = model.integer<int32_t>("version");
    if (version < kFirstVersionRead || version > kVersion)
      return {std::nullopt, QStringLiteral("it was written in form %1, this host reads forms %2 to %3")
                                .arg(version)
                                .arg(kFirstVersionRead)
                                .arg(kVersion)};
    // A stored mode that differs from the caller's refuses the whole record, even when every other
    // field would read.
    if (const int stored = model.integer<int32_t>("mode"); stored != mode)
      return {std::nullopt, QStringLiteral("the analyser ran in mode %1 then, the host runs in mode %2 now").arg(stored).arg(mode)};
    TubeModelState state;
    state.loadChain = readPositions(model, "loadChain", loadChainPositions, version);
    state.incubator = readPositions(model, "incubator", incubatorPositions, version);
    state.luminometer = readPositions(model, "luminometer", luminometerPositions, version);
    const Reader sample(model.object("currentSample"), QStringLiteral("the sample being loaded"));
    state.currentSample.lSampleID = sample.integer<int32_t>("lSampleID");
    state.currentSample.enSampleType = static_cast<globals::enumSampleType>(sample.integer<int32_t>("enSampleType"));
    state.currentSample.sAccessionNum = sample.text("sAccessionNum");
    state.currentSample.enStatus = static_cast<globals::enumStatus>(sample.integer<int32_t>("enStatus"));
    state.currentSample.lDilution = sample.integer<int32_t>("lDilution");
    state.currentSampleCup = model.integer<int16_t>("currentSampleCup");
    state.lastSampleSeq = model.integer<int16_t>("lastSampleSeq");
    state.lastSampleSeqHi = model.integer<int16_t>("lastSampleSeqHi");
    state.currentSampleId = model.integer<int32_t>("currentSampleId");
    state.previousSampleId = model.integer<int32_t>("previousSampleId");
    state.adjustmentInProgress = model.truth("adjustmentInProgress");
    state.loadChainEmpty = model.truth("loadChainEmpty");
    state.carousel = readCarousel(model);
    state.reagentPosition = model.integer<int16_t>("reagentPosition");
    // A form 1 text leaves state.kitWaits as default-built. KitWaits::fromJson reports its fault
    // through problem, and that fault is rethrown as Unreadable so the catch below returns it like
    // every other fault.
    if (version >= 2) {
      const QJsonValue waits = model.value("kitWaits");
      if (!waits.isArray()) throw Unreadable{QStringLiteral("the model holds no list in kitWaits")};
      QString problem;
      std::optional<KitWaits> read = KitWaits::fromJson(waits.toArray(), problem);
      if (!read) throw Unreadable{QStringLiteral("its results waiting for their kits: %1").arg(problem)};
      state.kitWaits = std::move(*read);
    }
    // A successful read pairs the state with an empty problem string.
    return {std::move(state), QString()};
  } catch (const Unreadable& unreadable) {
    // Any Unreadable thrown by a helper ends up here, so no partly read state is ever returned.
    return {std::nullopt, unreadable.problem};
  }
}

}  // namespace frontdesk
