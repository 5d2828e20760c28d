// A store of up to a fixed number of values, without a heap: its size is
// set by assign and cut to the capacity. The values live in raw storage
// that is left uninitialised beyond the size, so that a static store costs
// no space in the program file. T is a type of plain values (implicit
// lifetime, trivially copied), whose objects the storage holds as soon as
// they are written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

namespace kavrid {

template <typename T, size_t Capacity>
class FixedStore {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr size_t capacity = Capacity;

  constexpr FixedStore() {}
  FixedStore(const FixedStore& other) { *this = other; }
  FixedStore& operator=(const FixedStore& other) {
    size_ = other.size_;
    std::copy(other.begin(), other.end(), values());
    return *this;
  }

  void assign(size_t count, const T& value) {
    size_ = std::min(count, capacity);
    std::fill(begin(), end(), value);
  }
  size_t size() const { return size_; }
  T* begin() { return values(); }
  T* end() { return values() + size_; }
  const T* begin() const { return values(); }
  const T* end() const { return values() + size_; }
  T& operator[](size_t i) { return values()[i]; }
  const T& operator[](size_t i) const { return values()[i]; }

 private:
  T* values() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* values() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

  size_t size_ = 0;
  alignas(T) unsigned char storage_[sizeof(T) * Capacity];
};

}  // namespace kavrid
