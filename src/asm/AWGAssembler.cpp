#include "asm/AWGAssembler.h"

#include "asm/AWGAssemblerImpl.h"

namespace vexor {

AWGAssembler::AWGAssembler(const DeviceConstants& deviceConstants)
    : impl_(std::make_unique<AWGAssemblerImpl>(deviceConstants)) {}

AWGAssembler::~AWGAssembler() = default;

void AWGAssembler::assembleAsmList(const std::vector<Assembler>& records) {
  impl_->assembleAsmList(records);
}

const std::vector<std::uint32_t>& AWGAssembler::getOpcode() const { return impl_->getOpcode(); }

std::string AWGAssembler::getReport() const { return impl_->getReport(); }

void AWGAssembler::printOpcode(std::int32_t offset) const { impl_->printOpcode(offset); }

void AWGAssembler::setMemoryOffset(std::uint32_t offset) { impl_->setMemoryOffset(offset); }

}  // namespace vexor
