#pragma once
// The memory of one tree of scopes. A compilation makes a scope record for
// every block and every branch, and a name record for every scope with
// sub-scopes; they live to its end. Carving them one after the other from
// large slabs, and freeing the slabs together when the last record goes,
// costs a fraction of a heap block per record. A record freed early (the
// scope of an unrolled iteration, of an expanded call) leaves its block on a
// list for the next record of its size, so memory stays bounded by the
// records alive at once.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vexor {

class ResourcesStore {
 public:
  // Blocks up to this size are carved from the slabs, larger ones come from
  // the heap.
  static constexpr std::size_t kLargestCarved = 1024;

  // A share in a store, which lives while any share in it does. Every record
  // holds one (in its allocator) and is handed over a few times as it is
  // made and freed; a tree of scopes is used by one thread at a time, so the
  // count is a plain one rather than an atomic one.
  class Share {
   public:
    Share() = default;
    // The first share in a new store.
    static Share ofNewStore() { return Share(new ResourcesStore); }
    Share(const Share& other) noexcept : store(other.store) {
      if (store) ++store->shares;
    }
    Share(Share&& other) noexcept : store(std::exchange(other.store, nullptr)) {}
    Share& operator=(Share other) noexcept {
      std::swap(store, other.store);
      return *this;
    }
    ~Share() {
      if (store && --store->shares == 0) release(store);
    }

    ResourcesStore* operator->() const noexcept { return store; }
    ResourcesStore& operator*() const noexcept { return *store; }
    explicit operator bool() const noexcept { return store != nullptr; }
    bool operator==(const Share& other) const noexcept { return store == other.store; }

   private:
    explicit Share(ResourcesStore* store) : store(store) { store->shares = 1; }
    // Frees the store: out of line, as it runs once per store.
    static void release(ResourcesStore* store) noexcept;
    ResourcesStore* store = nullptr;
  };

  ResourcesStore() = default;
  ~ResourcesStore();
  ResourcesStore(const ResourcesStore&) = delete;
  ResourcesStore& operator=(const ResourcesStore&) = delete;

  // A block of `size` bytes, aligned as the heap aligns; throws std::bad_alloc.
  void* take(std::size_t size);
  // Returns a block that take(size) gave.
  void give(void* block, std::size_t size) noexcept;

  // How many slabs the store holds.
  std::size_t slabCount() const noexcept { return slabs.size(); }

 private:
  static constexpr std::size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static constexpr std::size_t kSlabBytes = 32 * kLargestCarved;

  struct Free {
    Free* next;
  };
  static std::size_t sizeClass(std::size_t size) { return (size + kGrain - 1) / kGrain; }
  void addSlab();

  // Freed blocks by size class: the lists of blocks of 1, 2, ... grains.
  Free* freed[kLargestCarved / kGrain + 1] = {};
  std::vector<char*> slabs;
  char* unused = nullptr;      // the rest of the last slab
  std::size_t unusedBytes = 0;
  std::size_t shares = 0;
};

// A std allocator of records from a store that the records keep alive:
// std::allocate_shared keeps a copy of the allocator with each record and
// frees the record through it. Arrays of up to the largest carved size come
// from the store too (the short lists of a scope's sub-scopes), larger ones
// from the heap. Made without a store, it allocates from the heap alone.
template <typename T>
class ResourcesStoreAllocator {
 public:
  using value_type = T;

  ResourcesStoreAllocator() = default;
  explicit ResourcesStoreAllocator(ResourcesStore::Share store) : store(std::move(store)) {}
  template <typename U>
  ResourcesStoreAllocator(const ResourcesStoreAllocator<U>& other) : store(other.store) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (!carved(n)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(store->take(n * sizeof(T)));
  }
  void deallocate(T* record, std::size_t n) noexcept {
    if (!carved(n)) return std::allocator<T>().deallocate(record, n);
    store->give(record, n * sizeof(T));
  }
  template <typename U>
  bool operator==(const ResourcesStoreAllocator<U>& other) const noexcept {
    return store == other.store;
  }

 private:
  template <typename U>
  friend class ResourcesStoreAllocator;
  bool carved(std::size_t n) const noexcept {
    return store && n <= ResourcesStore::kLargestCarved / sizeof(T);
  }
  ResourcesStore::Share store;
};

}  // namespace vexor
