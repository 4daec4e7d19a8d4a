#pragma once
// Parsed layouts by file path, for a run of prints that loads the same few layouts again and again (a
// batch): each file is read and parsed once while the cache lives, every later load copies the parsed
// layout. Whoever holds one clears it (or drops it) when the run ends, so that the next run reads the
// files as they are then.
#include <QHash>
#include <QString>

#include "platform/reporting/layout.h"

namespace reporting {

class LayoutCache {
 public:
  // The layout of the file, read and parsed on the first call for its path; raises LayoutError as
  // LayoutLoader::loadFile does (and keeps nothing then).
  const ReportLayout& layout(const QString& path);
  void clear() { m_layouts.clear(); }
  qsizetype size() const { return m_layouts.size(); }

 private:
  QHash<QString, ReportLayout> m_layouts;
};

}  // namespace reporting
