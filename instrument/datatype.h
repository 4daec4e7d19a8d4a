#pragma once
// The public enumerations and records of the instrument proxy. Subscribers of the new-data channel
// read the records by field name: each is a gadget with one property per field (so a reader that does
// not include this header finds the fields through the variant's meta-object) and a plain struct for
// readers that do. A record is built fresh for one publication and passed in the event's QVariant;
// it lives only for the call.
//
// Arrays of the analyser's layout are lists of fixed length: 8 load-chain positions, 12
// photomultiplier counts, 12 carousel positions, 64 configuration steps.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>

namespace instrument {

enum enumIPMode : int32_t {
  Init = 0,
  RUN = 1,
  DIAG = 2,
};

// Event ids of the new-data channel.
enum enumNewDataEvent : int32_t {
  ReagentVolume = 0,
  ScreenInfo = 1,
  TempInfo = 2,
  ResultInfo = 3,
  ReagentInfo = 4,
  DownloadFileProgress = 5,
  RawMessage = 6,
  CMESSAGE = 7,
};

inline constexpr int kLoadChainPositions = 8;
inline constexpr int kPMTCounts = 12;
inline constexpr int kCarouselPositions = 12;
inline constexpr int kConfigSteps = 64;

struct typeReagentVolume {
  Q_GADGET
  Q_PROPERTY(int16_t nReagentLevel MEMBER nReagentLevel)
  Q_PROPERTY(int16_t nReagentLoc MEMBER nReagentLoc)
  Q_PROPERTY(int16_t nReagentRemoval MEMBER nReagentRemoval)
 public:
  int16_t nReagentLevel = 0;
  int16_t nReagentLoc = 0;
  int16_t nReagentRemoval = 0;
};

// One position of the load chain.
struct typeLoadTube {
  Q_GADGET
  Q_PROPERTY(int16_t nTubeCode MEMBER nTubeCode)
  Q_PROPERTY(int16_t nAssayNumber MEMBER nAssayNumber)
  Q_PROPERTY(int16_t nAssayLot MEMBER nAssayLot)
 public:
  int16_t nTubeCode = 0;
  int16_t nAssayNumber = 0;
  int16_t nAssayLot = 0;
  bool operator==(const typeLoadTube&) const = default;
};

struct typeScreenData {
  Q_GADGET
  Q_PROPERTY(int16_t nSampleSeqHi MEMBER nSampleSeqHi)
  Q_PROPERTY(int16_t nControl_Byte MEMBER nControl_Byte)
  Q_PROPERTY(int16_t nLum_Control MEMBER nLum_Control)
  Q_PROPERTY(int16_t nWhiteIndicator MEMBER nWhiteIndicator)
  Q_PROPERTY(QList<instrument::typeLoadTube> udtLoadChain MEMBER udtLoadChain)
  Q_PROPERTY(int16_t nKilledSampleSeq MEMBER nKilledSampleSeq)
  Q_PROPERTY(int16_t nKilledAssayNumber MEMBER nKilledAssayNumber)
 public:
  int16_t nSampleSeqHi = 0;
  int16_t nControl_Byte = 0;
  int16_t nLum_Control = 0;
  int16_t nWhiteIndicator = 0;
  QList<typeLoadTube> udtLoadChain = QList<typeLoadTube>(kLoadChainPositions);
  int16_t nKilledSampleSeq = 0;
  int16_t nKilledAssayNumber = 0;
};

// Raw temperature readings; their conversion to degrees belongs to the readers.
struct typeTempData {
  Q_GADGET
  Q_PROPERTY(int16_t nLumTemp MEMBER nLumTemp)
  Q_PROPERTY(int16_t nIncTemp MEMBER nIncTemp)
  Q_PROPERTY(int16_t n35Temp MEMBER n35Temp)
  Q_PROPERTY(int16_t n39Temp MEMBER n39Temp)
  Q_PROPERTY(int16_t nReagentTemp MEMBER nReagentTemp)
  Q_PROPERTY(int16_t nAmbTemp MEMBER nAmbTemp)
  Q_PROPERTY(int16_t nInstrumentTemp MEMBER nInstrumentTemp)
  Q_PROPERTY(int16_t nElectTemp MEMBER nElectTemp)
 public:
  int16_t nLumTemp = 0;
  int16_t nIncTemp = 0;
  int16_t n35Temp = 0;
  int16_t n39Temp = 0;
  int16_t nReagentTemp = 0;
  int16_t nAmbTemp = 0;
  int16_t nInstrumentTemp = 0;
  int16_t nElectTemp = 0;
};

struct typeTestResults {
  Q_GADGET
  Q_PROPERTY(int16_t nSampleNumber MEMBER nSampleNumber)
  Q_PROPERTY(int16_t nSampleSequence MEMBER nSampleSequence)
  Q_PROPERTY(int16_t nControl MEMBER nControl)
  Q_PROPERTY(int16_t nAssayNumber MEMBER nAssayNumber)
  Q_PROPERTY(int16_t nReagentLot MEMBER nReagentLot)
  Q_PROPERTY(int16_t nAssayLot MEMBER nAssayLot)
  Q_PROPERTY(int32_t lDarkCount MEMBER lDarkCount)
  Q_PROPERTY(int32_t lPreCount MEMBER lPreCount)
  Q_PROPERTY(QList<int32_t> lPMTCount MEMBER lPMTCount)
 public:
  int16_t nSampleNumber = 0;
  int16_t nSampleSequence = 0;
  int16_t nControl = 0;
  int16_t nAssayNumber = 0;
  int16_t nReagentLot = 0;
  int16_t nAssayLot = 0;
  int32_t lDarkCount = 0;
  int32_t lPreCount = 0;
  QList<int32_t> lPMTCount = QList<int32_t>(kPMTCounts);
};

// Index k is carousel position k + 1; every element holds a byte value.
struct typeReagentCarousel {
  Q_GADGET
  Q_PROPERTY(QList<int16_t> nReagentControl MEMBER nReagentControl)
  Q_PROPERTY(QList<int16_t> nReagentNumber MEMBER nReagentNumber)
  Q_PROPERTY(QList<int16_t> nReagentLot MEMBER nReagentLot)
 public:
  QList<int16_t> nReagentControl = QList<int16_t>(kCarouselPositions);
  QList<int16_t> nReagentNumber = QList<int16_t>(kCarouselPositions);
  QList<int16_t> nReagentLot = QList<int16_t>(kCarouselPositions);
};

// The analyser's configuration table. A step count is two bytes, 0 to 65535: 32 bits hold the steps
// whose high byte is 0x80 or more.
struct typeConfigData {
  Q_GADGET
  Q_PROPERTY(QList<int32_t> nSteps MEMBER nSteps)
  Q_PROPERTY(QList<int16_t> nExtra MEMBER nExtra)
 public:
  QList<int32_t> nSteps = QList<int32_t>(kConfigSteps);
  QList<int16_t> nExtra = QList<int16_t>(kConfigSteps);
};

// The public class that carries the enumerations and records above; it has no members of its own.
class DataType {
 public:
  using enumIPMode = instrument::enumIPMode;
  using enumNewDataEvent = instrument::enumNewDataEvent;
  using typeReagentVolume = instrument::typeReagentVolume;
  using typeLoadTube = instrument::typeLoadTube;
  using typeScreenData = instrument::typeScreenData;
  using typeTempData = instrument::typeTempData;
  using typeTestResults = instrument::typeTestResults;
  using typeReagentCarousel = instrument::typeReagentCarousel;
  using typeConfigData = instrument::typeConfigData;
};

}  // namespace instrument

Q_DECLARE_METATYPE(instrument::typeReagentVolume)
Q_DECLARE_METATYPE(instrument::typeLoadTube)
Q_DECLARE_METATYPE(instrument::typeScreenData)
Q_DECLARE_METATYPE(instrument::typeTempData)
Q_DECLARE_METATYPE(instrument::typeTestResults)
Q_DECLARE_METATYPE(instrument::typeReagentCarousel)
Q_DECLARE_METATYPE(instrument::typeConfigData)
