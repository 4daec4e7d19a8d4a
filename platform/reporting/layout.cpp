/*
 * Looks sections up by exact, case-sensitive name and returns the first match or null; the
 * writable overload reuses the const search.
 */
#include "platform/reporting/layout.h"

namespace reporting {

const LayoutSection* ReportLayout::section(const QString& sectionName) const {
  for (const LayoutSection& candidate : sections)
    if (candidate.name == sectionName) return &candidate;
  return nullptr;
}

LayoutSection* ReportLayout::section(const QString& sectionName) {
  return const_cast<LayoutSection*>(std::as_const(*this).section(sectionName));
}

}  // namespace reporting
