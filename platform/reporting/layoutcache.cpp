/*
 * Caches parsed layouts by path: a path's first call loads and stores the file, and later calls
 * return the stored layout.
 */
#include "platform/reporting/layoutcache.h"

#include "platform/reporting/layoutloader.h"

namespace reporting {

const ReportLayout& LayoutCache::layout(const QString& path) {
  const auto found = m_layouts.constFind(path);
  if (found != m_layouts.cend()) return *found;
  return *m_layouts.insert(path, LayoutLoader::loadFile(path));
}

}  // namespace reporting
