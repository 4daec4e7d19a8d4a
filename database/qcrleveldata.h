#pragma once
// The fixed limits of one control level, for the single rule; 0 and 0 until read.
namespace platform::db {
class Recordset;
}

namespace strongbox {

class QCRLevelData {
 public:
  // Reads the first row of the level query; no row raises 0x80047E38, a Null limit raises 94.
  void Init(platform::db::Recordset& recordset);

  double HighLimit() const { return m_highLimit; }
  double LowLimit() const { return m_lowLimit; }

 private:
  double m_highLimit = 0.0;
  double m_lowLimit = 0.0;
};

}  // namespace strongbox
