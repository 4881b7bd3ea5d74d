// FrameAddressProtocolTranslator.h — the frame's translator: the names of every component code.
#pragma once

#include "controlpoints/AddressProtocolTranslator.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// The translator of the frame's vocabulary: 110 of the 128 name codes have a name
/// (Input, Level, FadeTime …). Names print as the table writes them and are matched
/// without regard to case. Programs construct one at start-up and install it with
/// SetAddressProtocolTranslator; it never changes afterwards, so any thread may use it.
/// When the reverse map cannot be built (out of memory, logged) names still print but
/// none parses.
class Zeb9AddressProtocolTranslator final : public IAddressProtocolTranslator {
 public:
  Zeb9AddressProtocolTranslator();

  [[nodiscard]] int32_t GetComponentName(int16_t code, String& outName) const override;
  [[nodiscard]] int32_t GetComponentCode(const String& name, int16_t& outCode) const override;

  /// The name of `code` as a C text, or null when it has none.
  [[nodiscard]] static const char* NameOf(int16_t code);

 private:
  Hashtable<String, int16_t> codesByLowerName_;
};

/// The same class under the name of its file.
using FrameAddressProtocolTranslator = Zeb9AddressProtocolTranslator;

}  // namespace msgkit
