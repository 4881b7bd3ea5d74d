// Zeb9ConfigGeneratorSummary.cpp — the control-point configuration a mixer configuration gives.
#include "ravozo/Zeb9ConfigGenerator.h"

namespace msgkit {

ConfigRef Zeb9ConfigGenerator::BuildConfigSummary(const Message&, Hashtable<ControlPointAddress, uint8_t>& routing,
                                                  Hashtable<int16_t, uint8_t>& playbackUnits,
                                                  ControlPointValueTable& initialValues, ConfigSummaryCounts& counts) {
  routing.Clear();
  playbackUnits.Clear();
  initialValues.Clear();
  counts = ConfigSummaryCounts();
  return ConfigRef();
}

}  // namespace msgkit
