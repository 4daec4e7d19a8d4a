/*
 * Counts live Page objects process-wide through their PageTally member, keeps the highest count
 * since the last reset, and reads text back from laid-out pages.
 */
#include "platform/reporting/pagemodel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace reporting {

namespace {
std::atomic<int> livePages{0};
std::atomic<int> peakPages{0};
}  // namespace

void PageTally::enter() {
  const int now = ++livePages;
  int peak = peakPages.load();
  // A failed exchange reloads peak, so the loop retries until the stored peak is at least now.
  while (now > peak && !peakPages.compare_exchange_weak(peak, now)) {
  }
}

PageTally::~PageTally() { --livePages; }

int PageTally::peak() { return peakPages.load(); }

void PageTally::resetPeak() { peakPages = livePages.load(); }

QStringList Page::lines() const {
  std::vector<const PageItem*> texts;
  for (const PageItem& item : items)
    if (item.kind == PageItem::Kind::Text && !item.text.isEmpty()) texts.push_back(&item);
  // Items whose tops lie within half a millimetre read as one line.
  std::stable_sort(texts.begin(), texts.end(), [](const PageItem* a, const PageItem* b) {
    if (std::fabs(a->rect.top() - b->rect.top()) >= 0.5) return a->rect.top() < b->rect.top();
    return a->rect.left() < b->rect.left();
  });
  QStringList result;
  double lineTop = -1e9;
  for (const PageItem* item : texts) {
    // Rows are measured from their first item's top. Tops 10.0 ("B", x 50), 10.3 ("A", x 20) and
    // 20.0 ("C") give "A B" and "C".
    if (result.isEmpty() || std::fabs(item->rect.top() - lineTop) >= 0.5) {
      result << item->text;
      lineTop = item->rect.top();
    } else {
      result.last() += QLatin1Char(' ') + item->text;
    }
  }
  return result;
}

const PageItem* Page::find(const QString& control) const {
  for (const PageItem& item : items)
    if (item.kind == PageItem::Kind::Text && item.control == control) return &item;
  return nullptr;
}

}  // namespace reporting
