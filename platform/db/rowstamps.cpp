/*
 * Maps rowids to nonzero stamps in an open-addressing table with linear probing, where a stamp of
 * 0 marks an empty slot. set doubles the table before it would be more than half full, so every
 * probe meets an empty slot and ends. dropUpTo rebuilds at the same size and keeps only stamps
 * above the bound.
 */
#include "platform/db/rowstamps.h"

#include "platform/core/invariant.h"

#include <bit>

namespace platform::db {

namespace {
constexpr size_t kFirstSlots = 64;
}  // namespace

size_t RowStamps::firstProbe(int64_t rowid) const {
  // Fibonacci hashing: the high bits of the product, so that rowids in a run spread over the table.
  return static_cast<size_t>((static_cast<uint64_t>(rowid) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

uint64_t RowStamps::stampOf(int64_t rowid) const {
  // A table that was never filled may have no slots at all, so it answers before probing.
  if (m_size == 0) return 0;
  const size_t mask = m_slots.size() - 1;
  for (size_t index = firstProbe(rowid);; index = (index + 1) & mask) {
    const Slot& slot = m_slots[index];
    if (slot.stamp == 0) return 0;
    if (slot.rowid == rowid) return slot.stamp;
  }
}

bool RowStamps::set(int64_t rowid, uint64_t stamp) {
  VL_INVARIANT(stamp != 0);
  // The first rebuild makes 64 slots. The 33rd row doubles them, because (32 + 1) * 2 = 66 > 64.
  if ((m_size + 1) * 2 > m_slots.size()) rebuild(m_slots.empty() ? kFirstSlots : m_slots.size() * 2, 0);
  const size_t mask = m_slots.size() - 1;
  for (size_t index = firstProbe(rowid);; index = (index + 1) & mask) {
    Slot& slot = m_slots[index];
    if (slot.stamp == 0) {
      slot = {rowid, stamp};
      ++m_size;
      return true;
    }
    if (slot.rowid == rowid) {
      slot.stamp = stamp;
      return false;
    }
  }
}

void RowStamps::dropUpTo(uint64_t upTo) { rebuild(m_slots.size(), upTo); }

void RowStamps::rebuild(size_t slotCount, uint64_t keepAbove) {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(slotCount, Slot{});
  // With 64 slots countr_zero is 6, so the shift is 58 and the top 6 bits of the product index the
  // table.
  m_shift = 64 - std::countr_zero(slotCount);
  m_size = 0;
  const size_t mask = slotCount - 1;
  for (const Slot& kept : old) {
    if (kept.stamp <= keepAbove) continue;  // empty slots too: their stamp is 0
    size_t index = firstProbe(kept.rowid);
    while (m_slots[index].stamp != 0) index = (index + 1) & mask;
    m_slots[index] = kept;
    ++m_size;
  }
}

}  // namespace platform::db
