#include "eval/ResourcesStore.h"

#include <new>

namespace vexor {

void ResourcesStore::Share::release(ResourcesStore* store) noexcept { delete store; }

ResourcesStore::~ResourcesStore() {
  for (char* slab : slabs) ::operator delete(slab, kSlabBytes);
}

void* ResourcesStore::take(std::size_t size) {
  if (size > kLargestCarved) return ::operator new(size);
  const std::size_t sizeOfClass = sizeClass(size);
  if (Free* block = freed[sizeOfClass]) {
    freed[sizeOfClass] = block->next;
    return block;
  }
  const std::size_t bytes = sizeOfClass * kGrain;
  if (unusedBytes < bytes) addSlab();
  void* block = unused;
  unused += bytes;
  unusedBytes -= bytes;
  return block;
}

void ResourcesStore::give(void* block, std::size_t size) noexcept {
  if (size > kLargestCarved) return ::operator delete(block);
  Free*& list = freed[sizeClass(size)];
  list = ::new (block) Free{list};
}

// The rest of the last slab is left unused: it is smaller than the block
// wanted.
void ResourcesStore::addSlab() {
  if (slabs.size() == slabs.capacity()) slabs.reserve(2 * slabs.size() + 8);  // the push below cannot throw
  slabs.push_back(static_cast<char*>(::operator new(kSlabBytes)));
  unused = slabs.back();
  unusedBytes = kSlabBytes;
}

}  // namespace vexor
