/*
 * Chooses the command table for a device and refuses mnemonics: Kaltor and the three Musaro device
 * types get the Kaltor table, and every other device type gets the Doravi one. refuseOpcode throws
 * a resources exception whose text is formatted with the mnemonic.
 */
#include "asm/AsmCommandsImpl.h"

#include "asm/AsmCommandsImplDoravi.h"
#include "asm/AsmCommandsImplKaltor.h"
#include "foundation/Exception.h"
#include "frontend/ErrorMessages.h"
#include "frontend/Resources.h"

namespace vexor {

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
  VX_THROW(ResourcesException(ErrorMessages::format(ErrorMessageT::m11, mnemonic)));
}

}  // namespace vexor
