/*
 * Picks the generation encoder for a device type and raises the shared refusal that encoders use
 * for instructions their generation lacks.
 */
#include "eval/AsmCommandsImpl.h"

#include "eval/AsmCommandsImplDoravi.h"
#include "eval/AsmCommandsImplKaltor.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

namespace vexor {

// Kinds not listed here, including any enumerator added later, fall to the default arm.
std::unique_ptr<AsmCommandsImpl> AsmCommandsImpl::getInstance(AwgDeviceType type) {
  switch (type) {
    case AwgDeviceType::Kaltor:
    case AwgDeviceType::MusaroQa:
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx:
      return std::make_unique<AsmCommandsImplKaltor>();
    default:
      return std::make_unique<AsmCommandsImplDoravi>();
  }
}

void AsmCommandsImpl::refuseOpcode(const char* mnemonic) {
  VX_THROW(ResourcesException(ErrorMessages::format(ErrorMessageT::invalidOpcode, mnemonic)));
}

}  // namespace vexor
