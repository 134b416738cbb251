/*
 * Turns an AsmList or a vector of Assembler records into one text line per entry. Each call makes
 * its own Renderer, so label renaming starts fresh per listing. The Renderer's label maps fill as
 * entries are rendered in order, so the first appearance of a label fixes its new name.
 */
#include "Listing.h"

#include "ir/Node.h"

#include <cctype>
#include <map>

namespace vexor::testing {
namespace {

class Renderer {
 public:
  explicit Renderer(const ListingOptions& options) : options_(options) {}

  std::string line(const Assembler& record) {
    // An empty entry prints as its comment text, or "-" when that is empty, so blank entries still
    // take a line.
    if (record.command == Assembler::EMPTY) return record.comment.empty() ? "-" : std::string(record.comment);
    if (record.command == Assembler::COMMENT) return "// " + std::string(record.comment);
    std::string text;
    if (options_.labels == ListingOptions::Labels::InOrder && !record.label.empty()) {
      // Only a copy gets the new label, so the caller's list is left unchanged.
      Assembler renamed = record;
      renamed.label = rename(std::string(record.label));
      text = renamed.str(false);
    } else {
      text = record.str(false);
    }
    // Only the first character is dropped, and only when it is a tab.
    if (options_.indent == ListingOptions::Indent::None && !text.empty() && text.front() == '\t') text.erase(0, 1);
    return text;
  }

  std::string line(const AsmList::Asm& entry) {
    // An entry holding a node prints as a placeholder, and its instruction is ignored.
    if (entry.node) return "<" + Node::typeName(entry.node->type) + ">";
    return line(entry.instruction);
  }

 private:
  // Strips trailing digits and numbers by letters seen so far. For example, "end7" becomes "end0",
  // "loop9" becomes "loop0", then "end3" becomes "end1". A label seen before gets its cached name
  // back.
  std::string rename(const std::string& label) {
    const auto [it, added] = renamed_.try_emplace(label);
    if (added) {
      std::size_t digits = label.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(label[digits - 1]))) --digits;
      const std::string letters = label.substr(0, digits);
      it->second = letters + std::to_string(drawn_[letters]++);
    }
    return it->second;
  }

  ListingOptions options_;
  std::map<std::string, std::string> renamed_;  // label as emitted to label as listed
  std::map<std::string, int> drawn_;            // letters to the labels named with them so far
};

template <typename Entries>
std::vector<std::string> render(const Entries& entries, const ListingOptions& options) {
  // A fresh renderer per call keeps numbering from leaking between listings.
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
