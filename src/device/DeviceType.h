#pragma once
// The value handle for one instrument: model code, family and options.

#include "device/DeviceFamily.h"
#include "device/DeviceOption.h"
#include "device/DeviceOptionSet.h"
#include "device/DeviceTypeCode.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vexor {

namespace detail {

class DeviceTypeImpl {
 public:
  DeviceTypeImpl();
  DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family);
  DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family, DeviceOptionSet options);
  explicit DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> parts);
  DeviceTypeImpl(const DeviceTypeImpl& other) = default;
  DeviceTypeImpl& operator=(const DeviceTypeImpl&) = delete;
  virtual ~DeviceTypeImpl();

  // A plain DeviceTypeImpl with the same code, family and options.
  virtual std::unique_ptr<DeviceTypeImpl> doClone() const;

  DeviceTypeCode code() const { return code_; }
  DeviceFamily family() const { return family_; }
  bool hasOption(DeviceOption option) const { return options_.contains(option); }
  const DeviceOptionSet& options() const { return options_; }

 private:
  DeviceTypeCode code_;
  DeviceFamily family_;
  DeviceOptionSet options_;
};

// A device built from a model name and option names; names that do not parse
// are dropped, and a device without model (code None) takes no options.
class GenericDeviceType : public DeviceTypeImpl {
 public:
  GenericDeviceType(const std::string& modelName, const std::vector<std::string>& optionNames);
  ~GenericDeviceType() override;
};

class UnknownDevice : public DeviceTypeImpl {
 public:
  UnknownDevice();
  ~UnknownDevice() override;
};

}  // namespace detail

class DeviceType {
 public:
  DeviceType();
  // The options text holds one option per line (see splitDeviceOptions).
  DeviceType(const std::string& modelName, const std::string& optionsText);
  DeviceType(const std::string& modelName, const std::vector<std::string>& optionNames);
  DeviceType(const DeviceType& other);
  DeviceType(DeviceType&& other) noexcept;
  DeviceType& operator=(const DeviceType& other);
  DeviceType& operator=(DeviceType&& other) noexcept;
  ~DeviceType();

  void swap(DeviceType& other) noexcept { impl_.swap(other.impl_); }

  const detail::DeviceTypeImpl& deviceType() const { return *impl_; }
  DeviceTypeCode code() const { return impl_->code(); }
  DeviceFamily family() const { return impl_->family(); }
  bool hasOption(DeviceOption option) const { return impl_->hasOption(option); }
  const DeviceOptionSet& options() const { return impl_->options(); }
  // Whether the device belongs to any family of the mask; a device without
  // model belongs only to family None.
  bool belongsTo(DeviceFamily families) const;
  std::string toString() const;
  std::ostream& print(std::ostream& os) const;

 private:
  std::unique_ptr<detail::DeviceTypeImpl> impl_;  // absent only after a move
};

// Devices compare by model code only.
bool operator==(const DeviceType& a, const DeviceType& b);
bool operator<(const DeviceType& a, const DeviceType& b);
bool hasOption(const DeviceType& device, const DeviceOption& option);
std::ostream& operator<<(std::ostream& os, const DeviceType& device);
std::string toString(const DeviceType& device);
std::string getOptionsAsString(const DeviceType& device, const std::string& separator);
bool isDefined(const DeviceType& device);

bool isIa(const DeviceType& device);
bool isRenapn(const DeviceType& device);
bool isOskadv(const DeviceType& device);
bool isKirudv(const DeviceType& device);  // KIRUDV2, KIRUDV4 and KIRUNX
bool isKirurb(const DeviceType& device);  // KIRURB4, KIRURB8
bool isKirunx(const DeviceType& device);
bool isLundax(const DeviceType& device);
bool isKirutr(const DeviceType& device);
bool isNevotr(const DeviceType& device);
bool hasRena(const DeviceType& device);

}  // namespace vexor
