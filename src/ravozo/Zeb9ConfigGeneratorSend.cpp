// Zeb9ConfigGeneratorSend.cpp — assembling and sending the whole frame configuration.
#include "ravozo/Zeb9ConfigGenerator.h"

namespace msgkit {

void Zeb9ConfigGenerator::SendConfig(const TargetDSPSet&, const Message&, const Message*, bool, bool, uint8_t*) {}

}  // namespace msgkit
