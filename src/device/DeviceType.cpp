/*
 * DeviceType is a value handle that owns a DeviceTypeImpl through a unique_ptr: copying goes
 * through doClone, moving hands the pointer over. Building from a model name and option names runs
 * parseDevice, whose tuple GenericDeviceType passes to the tuple constructor of DeviceTypeImpl.
 * The default handle holds code None and family None, and UnknownDevice holds code and family
 * Unknown. The free functions classify a device by its code, family and options.
 */
#include "device/DeviceType.h"

#include <ostream>
#include <utility>

namespace vexor {

namespace detail {

// Code None, family None and an empty option set of family None.
DeviceTypeImpl::DeviceTypeImpl() : DeviceTypeImpl(DeviceTypeCode::None, DeviceFamily::None) {}

DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family)
    : code_(code), family_(family), options_(family) {}

DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family, DeviceOptionSet options)
    : code_(code), family_(family), options_(std::move(options)) {}

DeviceTypeImpl::DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> parts)
    : code_(std::get<0>(parts)), family_(std::get<1>(parts)), options_(std::move(std::get<2>(parts))) {}

DeviceTypeImpl::~DeviceTypeImpl() = default;

std::unique_ptr<DeviceTypeImpl> DeviceTypeImpl::doClone() const {
  return std::make_unique<DeviceTypeImpl>(*this);
}

namespace {

// Code and family come from the model name alone; a device without model
// takes no options.
std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> parseDevice(
    const std::string& modelName, const std::vector<std::string>& optionNames) {
  const DeviceTypeCode code = toDeviceTypeCode(modelName);
  const DeviceFamily family = toDeviceFamily(modelName);
  // toDeviceTypeCode gives None only for the empty name or "none", so for example ("", {"IA"})
  // yields an empty option set of the model's family.
  if (code == DeviceTypeCode::None) {
    return {code, family, DeviceOptionSet(family)};
  }
  return {code, family, toDeviceOptions(optionNames, family)};
}

}  // namespace

GenericDeviceType::GenericDeviceType(const std::string& modelName, const std::vector<std::string>& optionNames)
    : DeviceTypeImpl(parseDevice(modelName, optionNames)) {}

GenericDeviceType::~GenericDeviceType() = default;

UnknownDevice::UnknownDevice() : DeviceTypeImpl(DeviceTypeCode::Unknown, DeviceFamily::Unknown) {}

UnknownDevice::~UnknownDevice() = default;

}  // namespace detail

DeviceType::DeviceType() : impl_(std::make_unique<detail::DeviceTypeImpl>()) {}

DeviceType::DeviceType(const std::string& modelName, const std::string& optionsText)
    : DeviceType(modelName, splitDeviceOptions(optionsText)) {}

DeviceType::DeviceType(const std::string& modelName, const std::vector<std::string>& optionNames)
    : impl_(std::make_unique<detail::GenericDeviceType>(modelName, optionNames)) {}

// other must still hold an impl, because doClone is called through it.
DeviceType::DeviceType(const DeviceType& other) : impl_(other.impl_->doClone()) {}

DeviceType::DeviceType(DeviceType&& other) noexcept = default;

DeviceType& DeviceType::operator=(const DeviceType& other) {
  // Without the guard self-assignment would still be correct; the guard only saves a clone.
  if (this != &other) {
    impl_ = other.impl_->doClone();
  }
  return *this;
}

DeviceType& DeviceType::operator=(DeviceType&& other) noexcept {
  // Afterwards other holds no impl, so only destruction, assignment or swap may follow on it.
  if (this != &other) {
    impl_ = std::move(other.impl_);
  }
  return *this;
}

DeviceType::~DeviceType() = default;

// families is used as a bit mask, and the device matches when any bit of its own family is set in
// it.
bool DeviceType::belongsTo(DeviceFamily families) const {
  if (code() == DeviceTypeCode::None) {
    // Exact equality, so a mask that combines None with other families gives false for a device
    // without model.
    return families == DeviceFamily::None;
  }
  return (static_cast<uint32_t>(families) & static_cast<uint32_t>(family())) != 0;
}

// Only the model code is printed; family and options are left out, and code None prints the empty
// text.
std::string DeviceType::toString() const { return vexor::toString(code()); }

std::ostream& DeviceType::print(std::ostream& os) const { return os << toString(); }

// Two devices with the same code but different options compare equal.
bool operator==(const DeviceType& a, const DeviceType& b) { return a.code() == b.code(); }

// Orders by enumerator value, so TOVA (1) sorts before OSKA (4).
bool operator<(const DeviceType& a, const DeviceType& b) { return a.code() < b.code(); }

bool hasOption(const DeviceType& device, const DeviceOption& option) { return device.hasOption(option); }

std::ostream& operator<<(std::ostream& os, const DeviceType& device) { return device.print(os); }

std::string toString(const DeviceType& device) { return device.toString(); }

std::string getOptionsAsString(const DeviceType& device, const std::string& separator) {
  // The options are printed for the device's own family.
  return toString(device.options(), device.family(), separator);
}

// A device with code Unknown counts as defined.
bool isDefined(const DeviceType& device) { return device.code() != DeviceTypeCode::None; }

bool isIa(const DeviceType& device) {
  using C = DeviceTypeCode;
  // OSKAPN and RENAPN always count as IA, and the listed codes never do, whatever their options.
  // Every other code, Unknown included, depends on the IA option, so OSKA with IA gives true while
  // BELTA with IA gives false.
  switch (device.code()) {
    case C::OSKAPN:
    case C::RENAPN:
      return true;
    case C::None:
    case C::BELTA:
    case C::BELTA4:
    case C::BELTA8:
    case C::KIRUDV2:
    case C::KIRUDV4:
    case C::KIRURB4:
    case C::KIRURB8:
    case C::KIRUNX:
    case C::DRAMO:
    case C::LUNDAX2:
    case C::LUNDAX4:
    case C::TEMBRAL:
      return false;
    default:
      return device.hasOption(DeviceOption::IA);
  }
}

bool isRenapn(const DeviceType& device) { return device.code() == DeviceTypeCode::RENAPN; }

bool isOskadv(const DeviceType& device) { return device.code() == DeviceTypeCode::OSKADV; }

bool isKirudv(const DeviceType& device) {
  const DeviceTypeCode c = device.code();
  // KIRUNX counts here as well as in isKirunx.
  return c == DeviceTypeCode::KIRUDV2 || c == DeviceTypeCode::KIRUDV4 || c == DeviceTypeCode::KIRUNX;
}

bool isKirurb(const DeviceType& device) {
  const DeviceTypeCode c = device.code();
  return c == DeviceTypeCode::KIRURB4 || c == DeviceTypeCode::KIRURB8;
}

bool isKirunx(const DeviceType& device) { return device.code() == DeviceTypeCode::KIRUNX; }

bool isLundax(const DeviceType& device) {
  const DeviceTypeCode c = device.code();
  return c == DeviceTypeCode::LUNDAX2 || c == DeviceTypeCode::LUNDAX4;
}

bool isKirutr(const DeviceType& device) { return device.code() == DeviceTypeCode::KIRUTR; }

bool isNevotr(const DeviceType& device) { return device.code() == DeviceTypeCode::NEVOTR; }

bool hasRena(const DeviceType& device) {
  // In family RENA the MD option stands for this capability; in every other family the RENA option
  // does.
  if (device.family() == DeviceFamily::RENA) {
    return device.hasOption(DeviceOption::MD);
  }
  return device.hasOption(DeviceOption::RENA);
}

}  // namespace vexor
