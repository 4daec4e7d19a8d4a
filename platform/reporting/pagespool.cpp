#include "platform/reporting/pagespool.h"

#include <QDataStream>
#include <QDir>
#include <QtEndian>
#include <atomic>

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/reportbuilder.h"
#include "platform/reporting/spillingbuffer.h"

namespace reporting {

namespace {

// Pages are packed at the fastest compression: the text of a page shrinks to about a fifth.
constexpr int kCompression = 1;

QByteArray pack(const Page& page) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<quint32>(page.items.size());
  for (const PageItem& item : page.items) {
    out << static_cast<quint8>(item.kind) << item.control << item.rect << item.line << item.text << item.font.family
        << item.font.size << item.font.bold << item.font.italic << static_cast<quint8>(item.align) << item.border << item.pen;
  }
  return qCompress(bytes, kCompression);
}

Page unpack(const QByteArray& packed, const QString& count) {
  const QByteArray bytes = qUncompress(packed);
  QDataStream in(bytes);
  quint32 items = 0;
  in >> items;
  Page page;
  page.items.reserve(items);
  for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
    PageItem item;
    quint8 kind = 0, align = 0;
    in >> kind >> item.control >> item.rect >> item.line >> item.text >> item.font.family >> item.font.size >> item.font.bold >>
        item.font.italic >> align >> item.border >> item.pen;
    item.kind = static_cast<PageItem::Kind>(kind);
    item.align = static_cast<TextAlign>(align);
    item.text.replace(ReportBuilder::pageCountMark(), count);
    page.items.push_back(std::move(item));
  }
  return page;
}

[[noreturn]] void spoolFailed(const QString& why) { throw platform::Error(KitError::OutputFailed, QStringLiteral("PageSpool"), why); }

QByteArray sized(const QByteArray& packed) {
  QByteArray size(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(packed.size()), size.data());
  return size + packed;
}

}  // namespace

static std::atomic<qint64>& spoolMemoryLimit() {
  static std::atomic<qint64> limit{PageSpool::kMemoryBytes};
  return limit;
}

PageSpool::PageSpool(QString title, PageSetup setup)
    : m_title(std::move(title)), m_setup(setup), m_packed(std::make_unique<SpillingBuffer>(spoolMemoryLimit())) {}

void PageSpool::setMemoryLimit(qint64 bytes) { spoolMemoryLimit() = bytes; }
PageSpool::~PageSpool() = default;

void PageSpool::append(const Page& page) {
  ++m_pages;
  if (!m_failure.isEmpty()) return;
  const QByteArray packed = sized(pack(page));
  if (m_packed->write(packed) != packed.size()) keepFailure(m_packed->errorString());
}

void PageSpool::keepFailure(const QString& reason) {
  m_failure = QStringLiteral("the pages of %1 could not be kept in the temporary folder %2: %3").arg(m_title, QDir::tempPath(), reason);
  m_packed = std::make_unique<SpillingBuffer>(0);
}

void PageSpool::check() const {
  if (!m_failure.isEmpty()) spoolFailed(m_failure);
}

void PageSpool::forEach(const std::function<void(const Page&)>& take) const {
  check();
  const QString count = QString::number(m_pages);
  const QString where = m_packed->spilled() ? QStringLiteral("the temporary folder %1").arg(QDir::tempPath()) : QStringLiteral("memory");
  if (!m_packed->flush() || !m_packed->seek(0))
    spoolFailed(QStringLiteral("the pages of %1 could not be kept in %2: %3").arg(m_title, where, m_packed->errorString()));
  for (int page = 0; page < m_pages; ++page) {
    const QByteArray size = m_packed->read(4);
    const qint64 length = size.size() == 4 ? qFromBigEndian<quint32>(size.constData()) : -1;
    const QByteArray packed = length >= 0 ? m_packed->read(length) : QByteArray();
    if (length < 0 || packed.size() != length)
      spoolFailed(QStringLiteral("the pages of %1 could not be read back from %2: %3").arg(m_title, where, m_packed->errorString()));
    take(unpack(packed, count));
  }
  m_packed->seek(m_packed->size());
}

PageModel PageSpool::toModel() const {
  PageModel model;
  model.title = m_title;
  model.setup = m_setup;
  model.pages.reserve(static_cast<size_t>(m_pages));
  forEach([&](const Page& page) { model.pages.push_back(page); });
  return model;
}

}  // namespace reporting
