#pragma once
// A run of bytes from malloc holding packed records back to back. A base is a sequence of
// them; a bulk load fills one per block of the file, sized for the worst case, and gives
// back the part it did not fill (realloc can, operator new cannot).

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace applicants {

class Chunk {
 public:
  // Throws std::bad_alloc when there is no memory. REQUIRES: capacity > 0.
  explicit Chunk(std::size_t capacity)
      : data_(static_cast<char*>(std::malloc(capacity))), capacity_(capacity) {
    if (!data_) throw std::bad_alloc();
  }
  // The same, its bytes starting at a multiple of `alignment`.
  // REQUIRES: alignment a power of two and a multiple of sizeof(void*), capacity a multiple of
  // alignment.
  Chunk(std::size_t capacity, std::size_t alignment)
      : data_(static_cast<char*>(std::aligned_alloc(alignment, capacity))), capacity_(capacity) {
    if (!data_) throw std::bad_alloc();
  }
  Chunk(Chunk&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        used_(std::exchange(other.used_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Chunk& operator=(Chunk&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(used_, other.used_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  ~Chunk() { std::free(data_); }

  char* data() const { return data_; }
  // Bytes [0, used()) hold records.
  std::size_t used() const { return used_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t room() const { return capacity_ - used_; }
  char* end() const { return data_ + used_; }

  // The next `n` bytes after end() now hold records. REQUIRES: n <= room().
  void commit(std::size_t n) { used_ += n; }
  // Bytes [0, used) now hold records. REQUIRES: used <= capacity().
  void set_used(std::size_t used) { used_ = used; }

  // Gives back the capacity beyond used(); the records stay where they are or move with the
  // chunk (nothing may point into it yet). A chunk that holds nothing keeps its capacity.
  void shrink_to_fit() {
    if (used_ == 0 || used_ == capacity_) return;
    if (void* p = std::realloc(data_, used_)) {
      data_ = static_cast<char*>(p);
      capacity_ = used_;
    }
  }

 private:
  char* data_;
  std::size_t used_ = 0;
  std::size_t capacity_;
};

}  // namespace applicants
