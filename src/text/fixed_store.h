// A store of up to a fixed number of values, without a heap: its size is
// set by assign and cut to the capacity. What lies beyond the size is left
// uninitialised, so that a static store costs no space in the program file.
#pragma once

#include <algorithm>
#include <cstddef>

namespace kavrid {

template <typename T, size_t Capacity>
class FixedStore {
 public:
  static constexpr size_t capacity = Capacity;

  constexpr FixedStore() {}
  FixedStore(const FixedStore& other) { *this = other; }
  FixedStore& operator=(const FixedStore& other) {
    size_ = other.size_;
    std::copy(other.begin(), other.end(), values_);
    return *this;
  }

  void assign(size_t count, const T& value) {
    size_ = std::min(count, capacity);
    std::fill(begin(), end(), value);
  }
  size_t size() const { return size_; }
  T* begin() { return values_; }
  T* end() { return values_ + size_; }
  const T* begin() const { return values_; }
  const T* end() const { return values_ + size_; }
  T& operator[](size_t i) { return values_[i]; }
  const T& operator[](size_t i) const { return values_[i]; }

 private:
  size_t size_ = 0;
  union {
    T values_[Capacity];
  };
};

}  // namespace kavrid
