#pragma once
// A set of installed options that remembers the family it belongs to.

#include "device/DeviceFamily.h"
#include "device/DeviceOption.h"

#include <boost/iterator/iterator_facade.hpp>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace vexor {

// Walks a DeviceOptionSet in byte-wise order of the options' display names.
class DeviceOptionSetConstIterator
    : public boost::iterator_facade<DeviceOptionSetConstIterator, const DeviceOption,
                                    boost::forward_traversal_tag> {
 public:
  DeviceOptionSetConstIterator() = default;
  explicit DeviceOptionSetConstIterator(std::map<std::string, DeviceOption>::const_iterator pos)
      : pos_(pos) {}

 private:
  friend class boost::iterator_core_access;
  const DeviceOption& dereference() const { return pos_->second; }
  void increment() { ++pos_; }
  bool equal(const DeviceOptionSetConstIterator& other) const { return pos_ == other.pos_; }

  std::map<std::string, DeviceOption>::const_iterator pos_;
};

class DeviceOptionSet {
 public:
  using const_iterator = DeviceOptionSetConstIterator;

  explicit DeviceOptionSet(DeviceFamily family);
  DeviceOptionSet(const std::initializer_list<DeviceOption>& options, DeviceFamily family);

  const_iterator begin() const { return const_iterator(names_.begin()); }
  const_iterator end() const { return const_iterator(names_.end()); }
  bool contains(DeviceOption option) const { return options_.contains(option); }
  bool empty() const { return options_.empty(); }
  size_t size() const { return options_.size(); }
  DeviceFamily family() const { return family_; }

  // Adds the option; inserting a present option changes nothing.
  void insert(DeviceOption option);

  // Equal when both hold the same options, whatever their families.
  friend bool operator==(const DeviceOptionSet& a, const DeviceOptionSet& b) {
    return a.options_ == b.options_;
  }

 private:
  std::unordered_set<DeviceOption> options_;
  std::map<std::string, DeviceOption> names_;  // display name -> option; decides order
  DeviceFamily family_;
};

// A set of the family holding every name that parses; the others are skipped.
DeviceOptionSet toDeviceOptions(const std::vector<std::string>& names, DeviceFamily family);

// The options in the set's order, each printed for the given family, joined
// by the separator. An empty set gives the empty text.
std::string toString(const DeviceOptionSet& options, DeviceFamily family, const std::string& separator);

}  // namespace vexor
