/*
 * Maps core kinds to the names messages show and from the code names a request gives, and names
 * the kaltor core's channel grouping. Parsing scans a table of code names, compared without letter
 * case under the default locale. Printing is a switch with its own spellings, separate from those
 * code names.
 */
#include "device/AWGCompilerConfig.h"

#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

#include <boost/algorithm/string/predicate.hpp>

#include <locale>
#include <utility>

namespace vexor {

namespace {

// The code names that getAwgDeviceTypeFromString tries, in this order; each kind appears once.
const std::pair<const char*, AwgDeviceType> kCoreCodeNames[] = {
    {"doravi", AwgDeviceType::Doravi},         {"kaltor", AwgDeviceType::Kaltor},
    {"pinvel", AwgDeviceType::Pinvel},         {"musaro_qa", AwgDeviceType::MusaroQa},
    {"musaro_sg", AwgDeviceType::MusaroSg},    {"musaro_qc_sg", AwgDeviceType::MusaroSgNx},
};

}  // namespace

std::string AWGCompilerConfig::getAwgDeviceTypeString(AwgDeviceType type) {
  switch (type) {
    case AwgDeviceType::Doravi: return "OSKATR";
    case AwgDeviceType::Kaltor: return "BELTA";
    case AwgDeviceType::Pinvel: return "OSKADV";
    case AwgDeviceType::MusaroQa: return "KIRUDV";
    case AwgDeviceType::MusaroSg: return "KIRURB";
    case AwgDeviceType::MusaroSgNx: return "KIRUNX (SG)";
    // Kinds without a case here get the empty text.
    default: return "";
  }
}

AwgDeviceType AWGCompilerConfig::getAwgDeviceTypeFromString(const std::string& name) {
  for (const auto& [code, type] : kCoreCodeNames) {
    if (boost::algorithm::iequals(name, code, std::locale())) {
      return type;
    }
  }
  // Reached only when no code name matched; the name goes into the message as given.
  VX_THROW(VXAWGCompilerException(ErrorMessages::format(ErrorMessageT::unknownTargetDevice, name)));
}

std::string AWGCompilerConfig::getChannelGroupingModeString() const {
  // Other cores give the empty text, whatever channelGrouping holds.
  if (deviceType != AwgDeviceType::Kaltor) {
    return "";
  }
  // channelGrouping 2, for example, gives "2x4"; values other than 1, 2 or 4 give the empty text.
  switch (channelGrouping) {
    case 1: return "4x2";
    case 2: return "2x4";
    case 4: return "1x8";
    default: return "";
  }
}

}  // namespace vexor
