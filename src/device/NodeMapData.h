#pragma once
// Targets of a node write: where the value of an instrument node goes. A node
// is either written to a register at a fixed address or to a named virtual
// register with an index list that the instrument resolves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::json {
class object;
}

namespace vexor {

class NodeMapData {
 public:
  virtual ~NodeMapData() = default;
  virtual std::size_t hash() const = 0;
  virtual std::unique_ptr<NodeMapData> clone() const = 0;
  // Adds the target's own keys to a node's JSON object.
  virtual void getJson(boost::json::object& json) const = 0;
  // Compares contents; false when `other` is of a different class.
  virtual bool compareEq(const NodeMapData& other) const = 0;

 protected:
  NodeMapData() = default;
  NodeMapData(const NodeMapData&) = default;
  NodeMapData& operator=(const NodeMapData&) = default;
};

class DirectAddrNodeMapData : public NodeMapData {
 public:
  explicit DirectAddrNodeMapData(uint32_t address) : address_(address) {}

  uint32_t address() const { return address_; }

  std::size_t hash() const override;
  std::unique_ptr<NodeMapData> clone() const override;
  void getJson(boost::json::object& json) const override;
  bool compareEq(const NodeMapData& other) const override;

 private:
  uint32_t address_;
};

class VirtAddrNodeMapData : public NodeMapData {
 public:
  VirtAddrNodeMapData(std::string name, std::vector<int32_t> index)
      : name_(std::move(name)), index_(std::move(index)) {}
  VirtAddrNodeMapData(const VirtAddrNodeMapData&) = default;

  const std::string& name() const { return name_; }
  const std::vector<int32_t>& index() const { return index_; }

  std::size_t hash() const override;
  std::unique_ptr<NodeMapData> clone() const override;
  void getJson(boost::json::object& json) const override;
  bool compareEq(const NodeMapData& other) const override;

 private:
  std::string name_;
  std::vector<int32_t> index_;
};

}  // namespace vexor
