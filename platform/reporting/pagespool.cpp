/*
 * Packs each finished page into a byte record, compresses it and appends it behind a four-byte
 * length to one SpillingBuffer; forEach reads the records back in order, unpacks each and puts the
 * final page count in place of its mark. A write failure is kept, not thrown: later pages are only
 * counted, and check or forEach raise the kept reason. pack and unpack must walk the fields in the
 * same order.
 */
#include "platform/reporting/pagespool.h"

#include <QDir>
#include <QHash>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/error.h"
#include "platform/reporting/kiterrors.h"
#include "platform/reporting/reportbuilder.h"
#include "platform/reporting/spillingbuffer.h"

namespace reporting {

namespace {

// Pages are packed at the fastest compression: the text of a page shrinks to about a fifth.
constexpr int kCompression = 1;

// A page's items packed as this process holds them: numbers as their bytes, a text as its length and
// its UTF-16 units. A control's name and a font's family, which many items share, are written at their
// first use and named by number after it (unpacked, the items share one copy again).
class PageWriter {
 public:
  explicit PageWriter(QByteArray& out) : m_out(out) {}
  template <typename T>
  void put(T value) {
    // The bytes are the value's in-memory form, host byte order and all; PageReader copies them
    // back the same way.
    m_out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void putText(const QString& text) {
    put<quint32>(static_cast<quint32>(text.size()));
    m_out.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
  }
  // The first use of a text writes its new number and then the text, and each later use writes
  // only the number: family "Sans" used twice gives 0 with "Sans", then 0 alone.
  void putShared(const QString& text) {
    const auto known = m_shared.constFind(text);
    if (known != m_shared.cend()) return put<quint32>(*known);
    const quint32 number = static_cast<quint32>(m_shared.size());
    m_shared.insert(text, number);
    put<quint32>(number);
    putText(text);
  }

 private:
  QByteArray& m_out;
  QHash<QString, quint32> m_shared;
};

class PageReader {
 public:
  explicit PageReader(const QByteArray& in) : m_at(in.constData()), m_end(in.constData() + in.size()) {}
  bool ok() const { return m_ok; }
  template <typename T>
  T get() {
    T value{};
    // A read past the end yields a zero value and clears m_ok for good; callers check ok() after a
    // group of reads rather than after each one.
    if (m_end - m_at < static_cast<qsizetype>(sizeof value)) {
      m_ok = false;
      return value;
    }
    std::memcpy(&value, m_at, sizeof value);
    m_at += sizeof value;
    return value;
  }
  QString getText() {
    const quint32 length = get<quint32>();
    // Dividing the bytes left, rather than multiplying the length, keeps a damaged length near
    // 2^32 from overflowing the check.
    if (!m_ok || static_cast<quint64>(m_end - m_at) / sizeof(QChar) < length) {
      m_ok = false;
      return {};
    }
    QString text(reinterpret_cast<const QChar*>(m_at), static_cast<qsizetype>(length));
    m_at += length * sizeof(QChar);
    return text;
  }
  QString getShared() {
    const quint32 number = get<quint32>();
    if (number < static_cast<quint32>(m_shared.size())) return m_shared[number];
    // A number can only be one already seen or the next new one; any gap means the bytes are
    // damaged.
    if (number != static_cast<quint32>(m_shared.size())) m_ok = false;
    if (!m_ok) return {};
    m_shared.push_back(getText());
    return m_shared.back();
  }

 private:
  const char* m_at;
  const char* m_end;
  bool m_ok = true;
  QStringList m_shared;
};

QByteArray pack(const Page& page) {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(page.items.size()) * 128);
  PageWriter out(bytes);
  out.put<quint32>(static_cast<quint32>(page.items.size()));
  for (const PageItem& item : page.items) {
    out.put<quint8>(static_cast<quint8>(item.kind));
    out.put<quint8>(static_cast<quint8>(item.align));
    out.put<quint8>(static_cast<quint8>(item.font.bold | (item.font.italic << 1) | (item.border << 2)));
    for (const double value : {item.rect.x(), item.rect.y(), item.rect.width(), item.rect.height(), item.line.x1(), item.line.y1(),
                               item.line.x2(), item.line.y2(), item.font.size, item.pen})
      out.put<double>(value);
    out.putShared(item.control);
    out.putShared(item.font.family);
    out.putText(item.text);
  }
  return qCompress(bytes, kCompression);
}

Page unpack(const QByteArray& packed, const QString& count) {
  const QByteArray bytes = qUncompress(packed);
  PageReader in(bytes);
  const quint32 items = in.get<quint32>();
  Page page;
  // The count comes from the bytes, so capping it by the byte count keeps a damaged count from
  // reserving billions of items.
  page.items.reserve(std::min<quint32>(items, static_cast<quint32>(bytes.size())));
  const QString& mark = ReportBuilder::pageCountMark();
  for (quint32 i = 0; i < items && in.ok(); ++i) {
    PageItem item;
    item.kind = static_cast<PageItem::Kind>(in.get<quint8>());
    item.align = static_cast<TextAlign>(in.get<quint8>());
    const quint8 flags = in.get<quint8>();
    item.font.bold = flags & 1;
    item.font.italic = flags & 2;
    item.border = flags & 4;
    double values[10];
    for (double& value : values) value = in.get<double>();
    item.rect = QRectF(values[0], values[1], values[2], values[3]);
    item.line = QLineF(values[4], values[5], values[6], values[7]);
    item.font.size = values[8];
    item.pen = values[9];
    item.control = in.getShared();
    item.font.family = in.getShared();
    item.text = in.getText();
    // Checking the mark's first character first skips the replace for most texts.
    if (item.text.contains(mark.front())) item.text.replace(mark, count);
    // An item whose reads ran short is dropped, and the loop then stops.
    if (in.ok()) page.items.push_back(std::move(item));
  }
  return page;
}

[[noreturn]] void spoolFailed(const QString& why) { throw platform::Error(KitError::OutputFailed, QStringLiteral("PageSpool"), why); }

QByteArray sized(const QByteArray& packed) {
  QByteArray size(4, '\0');
  // The big-endian length prefix lets forEach read exactly one compressed page at a time.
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
  // The page is counted even after a failure, so the count stays the document's page count.
  ++m_pages;
  if (!m_failure.isEmpty()) return;
  const QByteArray packed = sized(pack(page));
  if (m_packed->write(packed) != packed.size()) keepFailure(m_packed->errorString());
}

void PageSpool::keepFailure(const QString& reason) {
  m_failure = QStringLiteral("the pages of %1 could not be kept in the temporary folder %2: %3").arg(m_title, QDir::tempPath(), reason);
  // Replacing the buffer destroys the one holding the pages packed so far; append writes nothing
  // more from now on.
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
    // A short read of the prefix becomes -1, so a cut buffer raises rather than unpacking a wrong
    // length.
    const qint64 length = size.size() == 4 ? qFromBigEndian<quint32>(size.constData()) : -1;
    const QByteArray packed = length >= 0 ? m_packed->read(length) : QByteArray();
    if (length < 0 || packed.size() != length)
      spoolFailed(QStringLiteral("the pages of %1 could not be read back from %2: %3").arg(m_title, where, m_packed->errorString()));
    take(unpack(packed, count));
  }
  // Moving back to the end lets a later append write after the last page rather than over the
  // first.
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
