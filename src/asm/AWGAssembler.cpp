/*
 * Forwards each public call to one implementation object, made by the constructor, which holds the
 * words, labels, messages and listing lines between calls.
 */
#include "asm/AWGAssembler.h"

#include "asm/AWGAssemblerImpl.h"

namespace vexor {

AWGAssembler::AWGAssembler(const DeviceConstants& deviceConstants)
    : impl_(std::make_unique<AWGAssemblerImpl>(deviceConstants)) {}

// Defaulted here, where AWGAssemblerImpl is a complete type, because the unique_ptr must see it to
// delete the object.
AWGAssembler::~AWGAssembler() = default;

void AWGAssembler::assembleAsmList(const std::vector<Assembler>& records) {
  impl_->assembleAsmList(records);
}

void AWGAssembler::assembleAsmList(const std::vector<AsmList::Asm>& entries) {
  impl_->assembleAsmList(entries);
}

void AWGAssembler::assembleAsmList(const std::vector<AsmList::Asm>& entries, AWGAssemblerListing& listing) {
  // The listing is passed on by address; the walk that encodes each record also writes that
  // record's line to it.
  impl_->assembleAsmList(entries, &listing);
}

std::uint64_t AWGAssembler::wordCount(const std::vector<AsmList::Asm>& entries) {
  // Static: the count is read from the entries' commands alone, so it needs no assembler object.
  return AWGAssemblerImpl::wordCount(entries);
}

void AWGAssembler::assembleString(const std::string& text) { impl_->assembleString(text); }

void AWGAssembler::assembleFile(const std::string& path) { impl_->assembleFile(path); }

std::vector<std::shared_ptr<AsmExpression>> AWGAssembler::assembleStringToExpressionsVec(
    const std::string& text) {
  return impl_->assembleStringToExpressionsVec(text);
}

// After this, getOpcode() is empty, because the write clears the words.
void AWGAssembler::writeToFile(const std::string& path) { impl_->writeToFile(path); }

const std::vector<std::uint32_t>& AWGAssembler::getOpcode() const { return impl_->getOpcode(); }

std::string AWGAssembler::getReport() const { return impl_->getReport(); }

void AWGAssembler::printOpcode(std::ostream& out, std::int32_t offset) const {
  impl_->printOpcode(out, offset);
}

// writeToFile places the image 128 bytes above this offset.
void AWGAssembler::setMemoryOffset(std::uint32_t offset) { impl_->setMemoryOffset(offset); }

void AWGAssembler::keepListing(bool keep) { impl_->keepListing(keep); }

}  // namespace vexor
