#pragma once
// The laid-out pages of one run, kept so that they can be painted one at a time: each finished page is
// packed into bytes (compressed) as it is handed over, in memory while the document is small and in an
// unnamed temporary file beyond that. A document of any length so holds one page's items at a time,
// and the page count, known only at the end, takes the place of its mark as each page is read back.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/reporting/pagemodel.h"

namespace reporting {

class SpillingBuffer;

class PageSpool {
 public:
  PageSpool(QString title, PageSetup setup);
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  const QString& title() const { return m_title; }
  const PageSetup& setup() const { return m_setup; }
  int pageCount() const { return m_pages; }

  // Packs the page behind the ones before it.
  void append(const Page& page);
  // Hands every page in order, its page count mark replaced by the count. Raises KitError::OutputFailed
  // when the pages could not be kept (a full temporary folder).
  void forEach(const std::function<void(const Page&)>& take) const;
  // Raises KitError::OutputFailed when the pages could not be kept, before anything is painted.
  void check() const;
  // Every page at once, for a preview and for tests.
  PageModel toModel() const;

  // The bytes kept in memory before the pages move to a temporary file (1 MB); tests make it small to
  // spill short documents. Spools made afterwards take the new limit.
  static constexpr qint64 kMemoryBytes = 1 << 20;
  static void setMemoryLimit(qint64 bytes);

 private:
  void keepFailure(const QString& reason);

  QString m_title;
  PageSetup m_setup;
  int m_pages = 0;
  std::unique_ptr<SpillingBuffer> m_packed;  // in memory up to kMemoryBytes, in a temporary file beyond
  QString m_failure;                         // why the pages could not be kept
};

}  // namespace reporting
