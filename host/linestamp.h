#pragma once
// The time stamp in front of every line the host writes: local time to the millisecond, so that the
// lines of the analyser session, the LIS and the windows read in one order.
#include <QString>

namespace host {

// "yyyy-MM-dd hh:mm:ss.zzz <text>".
QString stampedLine(const QString& text);

}  // namespace host
