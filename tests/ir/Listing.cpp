#include "Listing.h"

#include "ir/Node.h"

namespace vexor::testing {
namespace {

class Renderer {
 public:
  explicit Renderer(const ListingOptions& options) : options_(options) {}

  std::string line(const Assembler& record) const {
    if (record.command == Assembler::EMPTY) return record.comment.empty() ? "-" : record.comment;
    if (record.command == Assembler::COMMENT) return "// " + record.comment;
    std::string text = record.str(false);
    if (options_.indent == ListingOptions::Indent::None && !text.empty() && text.front() == '\t') text.erase(0, 1);
    return text;
  }

  std::string line(const AsmList::Asm& entry) const {
    if (entry.node) return "<" + Node::typeName(entry.node->type) + ">";
    return line(entry.instruction);
  }

 private:
  ListingOptions options_;
};

template <typename Entries>
std::vector<std::string> render(const Entries& entries, const ListingOptions& options) {
  Renderer renderer(options);
  std::vector<std::string> lines;
  for (const auto& entry : entries) lines.push_back(renderer.line(entry));
  return lines;
}

}  // namespace

std::vector<std::string> listing(const AsmList& list, const ListingOptions& options) { return render(list, options); }

std::vector<std::string> listing(const std::vector<Assembler>& records, const ListingOptions& options) {
  return render(records, options);
}

}  // namespace vexor::testing
