/*
 * Builds, saves and restores the back table's wave manager. toJson writes the line counter, the
 * wave counter and each wave's own JSON in table order. fromJson reads that form back through the
 * record-list constructor, which wraps each record in a new wave and inserts the waves in list
 * order. newWaveform adds a generated wave made from just a name, a signal and a generating
 * function.
 */
#include "waveforms/WavetableManager.h"

#include "device/DeviceConstants.h"
#include "foundation/JsonFields.h"
#include "waveforms/Signal.h"
#include "waveforms/WaveformIR.h"

#include <boost/json/value.hpp>

// The JSON form and the fillers belong to the back table only, so these
// members are made for WaveformIR alone.
namespace vexor::detail {

template <class W>
WavetableManager<W>::WavetableManager(int lineNr, int waveIndex, std::vector<Waveform> records)
    : WavetableManager() {
  // The delegated default construction runs first, so the counters set here replace whatever it
  // gave them.
  this->lineNr = lineNr;
  this->waveIndex = waveIndex;
  waveforms.reserve(records.size());
  for (auto& record : records) {
    // Each record is moved into a fresh shared Waveform that the new wave is built over. Inserting
    // in list order keeps the table order across a JSON round trip.
    insertWaveform(std::make_shared<W>(std::make_shared<Waveform>(std::move(record))));
  }
}

template <class W>
typename WavetableManager<W>::WavePtr WavetableManager<W>::newWaveform(
    const std::string& name, const Signal& signal, const std::string& genFunc,
    const DeviceConstants& deviceConstants) {
  // The record gets the GEN file type, an empty file name and the device's minimum play length
  // narrowed to int32. The other positional values are fixed.
  auto record = std::make_shared<Waveform>(
      name, Waveform::File::Type::GEN, std::string(), nullptr, false, 0, genFunc, 0, -1,
      static_cast<int32_t>(deviceConstants.minPlayLength), 0, deviceConstants, signal);
  auto wave = std::make_shared<W>(record);
  insertWaveform(wave);
  return wave;
}

template <class W>
boost::json::value WavetableManager<W>::toJson() const {
  boost::json::array records;
  records.reserve(waveforms.size());
  for (const auto& wave : waveforms) {
    records.push_back(wave->toJson());
  }
  return boost::json::object{
      {"lineNr", lineNr}, {"waveIndex", waveIndex}, {"waveforms", std::move(records)}};
}

template <class W>
WavetableManager<W> WavetableManager<W>::fromJson(const boost::json::value& json,
                                                  const DeviceConstants& deviceConstants) {
  const auto& object = jsonObject(json);
  std::vector<Waveform> records;
  // The waves are read before the counters, and in the order of the JSON array.
  for (const auto& element : jsonArray(jsonMember(object, "waveforms"))) {
    records.push_back(Waveform::fromJson(element, deviceConstants));
  }
  // Both counters are read as signed JSON integers and then cast to int.
  auto lineNr = static_cast<int>(jsonSigned(jsonMember(object, "lineNr")));
  auto waveIndex = static_cast<int>(jsonSigned(jsonMember(object, "waveIndex")));
  return WavetableManager(lineNr, waveIndex, std::move(records));
}

template WavetableManager<WaveformIR>::WavetableManager(int, int, std::vector<Waveform>);
template WavetableManager<WaveformIR>::WavePtr WavetableManager<WaveformIR>::newWaveform(
    const std::string&, const Signal&, const std::string&, const DeviceConstants&);
template boost::json::value WavetableManager<WaveformIR>::toJson() const;
template WavetableManager<WaveformIR> WavetableManager<WaveformIR>::fromJson(
    const boost::json::value&, const DeviceConstants&);

}  // namespace vexor::detail
