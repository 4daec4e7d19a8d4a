#pragma once
// An array of plain values (copied as bytes, no constructors) that grows in place: the system's
// realloc extends its memory or, for a large one, moves its pages without copying them. A read of
// many rows appends to a few of these without knowing their count; growing by copying into a new
// buffer each time would touch about twice the memory the values need, which on a first open is
// the larger part of what the process asks of the system.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::db {

template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>, "its values are moved as bytes");

 public:
  GrowingArray() = default;
  ~GrowingArray() { std::free(m_data); }
  GrowingArray(GrowingArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    if (this != &other) {
      std::free(m_data);
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](size_t index) { return m_data[index]; }
  const T& operator[](size_t index) const { return m_data[index]; }

  void reserve(size_t count) {
    if (count > m_capacity) reallocate(count);
  }
  void push_back(T value) {
    if (m_size == m_capacity) reallocate(grown(m_size + 1));
    m_data[m_size++] = value;
  }
  void append(const T* values, size_t count) {
    if (count == 0) return;  // an empty array has no buffer to copy into
    std::memcpy(extend(count), values, count * sizeof(T));
  }
  // `count` more values at the end, left for the caller to write; the answer is where they start.
  T* extend(size_t count) {
    if (m_size + count > m_capacity) reallocate(grown(m_size + count));
    T* added = m_data + m_size;
    m_size += count;
    return added;
  }
  void clear() { m_size = 0; }
  void swap(GrowingArray& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

 private:
  size_t grown(size_t needed) const { return std::max({needed, m_capacity * 2, size_t{16}}); }
  void reallocate(size_t capacity) {
    void* moved = std::realloc(m_data, capacity * sizeof(T));
    if (!moved) throw std::bad_alloc();
    m_data = static_cast<T*>(moved);
    m_capacity = capacity;
  }

  T* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

}  // namespace platform::db
