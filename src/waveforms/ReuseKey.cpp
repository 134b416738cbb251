#include "waveforms/ReuseKey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vexor {

namespace {

constexpr double kCellsPerUnit = 1099511627776.0;  // 2^40
// Doubles within 2^-52 of each other are less than 2^-12 apart in cells; a
// wider margin costs only an extra probe now and then.
constexpr double kEdgeMargin = 1.0 / 1024.0;

// Where a double in [-1, 1] sits on the grid: its cell and, when it lies
// near the edge to a neighbour, that neighbour too.
struct GridPlace {
  int64_t cell;
  std::optional<int64_t> neighbour;
};

GridPlace gridPlace(double x) {
  double t = x * kCellsPerUnit;  // exact: a power-of-two scale
  double whole = std::floor(t);
  double fraction = t - whole;  // exact
  auto below = static_cast<int64_t>(whole);
  GridPlace place{fraction >= 0.5 ? below + 1 : below, std::nullopt};
  if (std::fabs(fraction - 0.5) < kEdgeMargin) {
    place.neighbour = fraction >= 0.5 ? below : below + 1;
  }
  return place;
}

// A key under construction: its bytes, written through a cursor into room
// made ahead (a text may make more), and the offsets of the cells whose
// neighbour has to be probed as well. Each piece is a copy of known size
// rather than an append that tests the room and the length every time.
struct KeyBuilder {
  std::string key;
  std::size_t used = 0;
  std::vector<std::pair<std::size_t, int64_t>> alternatives;

  // Room for a name and `count` arguments of any kind but texts, each a
  // kind byte, a double's grid or bits mark and eight value bytes.
  KeyBuilder(const std::string& functionName, std::size_t count)
      : key(functionName.size() + 16 + 10 * count, '\0') {}

  char* room(std::size_t bytes) {
    if (key.size() - used < bytes) key.resize(std::max(2 * key.size(), used + bytes));
    char* at = key.data() + used;
    used += bytes;
    return at;
  }
  template <class T>
  void put(T value) {
    std::memcpy(room(sizeof(T)), &value, sizeof(T));
  }
  void putByte(char byte) { *room(1) = byte; }

  void add(const Value& value) {
    putByte(static_cast<char>(value.type()));
    switch (value.type()) {
      case Value::INT: put(value.toInt()); break;
      case Value::BOOL: putByte(value.toBool() ? 1 : 0); break;
      case Value::DOUBLE: addDouble(value.toDouble()); break;
      case Value::STRING: addText(value.toString()); break;
      default: break;  // unset: the kind alone
    }
  }

  void addText(const std::string& text) {
    put(static_cast<uint64_t>(text.size()));
    std::memcpy(room(text.size()), text.data(), text.size());
  }

  void addDouble(double x) {
    if (!(std::fabs(x) <= 1.0)) {  // also NaN and infinities, which equal nothing
      putByte('E');
      put(x);
      return;
    }
    GridPlace place = gridPlace(x);
    putByte('C');
    if (place.neighbour) {
      alternatives.emplace_back(used, *place.neighbour);
    }
    put(place.cell);
  }

  // The key at its length.
  std::string take() {
    key.resize(used);
    return std::move(key);
  }
};

KeyBuilder build(const std::string& functionName, const std::vector<Value>& args) {
  KeyBuilder builder(functionName, args.size());
  builder.addText(functionName);
  builder.put(static_cast<uint64_t>(args.size()));
  for (const Value& value : args) {
    builder.add(value);
  }
  return builder;
}

}  // namespace

std::string ReuseKey::of(const std::string& functionName, const std::vector<Value>& args) {
  return build(functionName, args).take();
}

std::optional<ReuseKey::Probes> ReuseKey::probes(const std::string& functionName,
                                                 const std::vector<Value>& args) {
  KeyBuilder builder = build(functionName, args);
  std::size_t nearEdges = builder.alternatives.size();
  if (nearEdges >= 63 || (std::size_t{1} << nearEdges) > maxProbes) {
    return std::nullopt;
  }
  Probes keys;
  keys.reserve(std::size_t{1} << nearEdges);
  keys.push_back(builder.take());
  // Each cell near an edge doubles the keys: every key so far, with the
  // neighbouring cell written over it.
  for (const auto& [offset, neighbour] : builder.alternatives) {
    std::size_t count = keys.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string other = keys[i];
      std::memcpy(other.data() + offset, &neighbour, sizeof neighbour);
      keys.push_back(std::move(other));
    }
  }
  return keys;
}

}  // namespace vexor
