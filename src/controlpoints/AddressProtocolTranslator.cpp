// AddressProtocolTranslator.cpp — the shared address text form and the process-wide translator.
#include "controlpoints/AddressProtocolTranslator.h"

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/StringTokenizer.h"

#include <atomic>

namespace msgkit {

namespace {

const NullAddressProtocolTranslator kNullTranslator;
// Written once by start-up code; atomic so a late reader on another thread never sees
// a torn pointer.
std::atomic<const IAddressProtocolTranslator*> currentTranslator{&kNullTranslator};

bool BeginsNumber(char c) { return (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

int32_t ParseLeadingDecimal(const char* text) {
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  // Unsigned accumulation wraps instead of overflowing; callers keep the low 16 bits,
  // which are then those of the true value however long the digit run is.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + uint32_t(*text - '0');
  return int32_t(negative ? 0u - value : value);
}

int32_t IAddressProtocolTranslator::AddressToString(String& out, bool oneBased,
                                                    const ControlPointAddress& address) const {
  String text;
  const uint32_t used = address.GetUsedLength();
  String name;
  for (uint32_t i = 0; i < used; ++i) {
    if (i > 0 && text.AppendChar(' ') != 0) return -1;
    const int16_t component = address[i];
    if (GetComponentName(component, name) == 0) {
      if (text.AppendString(name) != 0) return -1;
    } else {
      const int32_t shown = int32_t(component) + (oneBased ? 1 : 0);
      if (text.AppendInteger(shown) != 0) return -1;
    }
  }
  out.SwapContents(text);
  return 0;
}

int32_t IAddressProtocolTranslator::StringToAddress(const String& text, bool oneBased,
                                                    ControlPointAddress& out) const {
  ControlPointAddress parsed;
  StringTokenizer tokenizer(text.Cstr(), ", \t");
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    const char* token = tokenizer.GetNextToken();
    if (token == nullptr) break;
    int16_t code = 0;
    if (GetComponentCode(String(token), code) == 0) {
      parsed[i] = code;
      continue;
    }
    if (!BeginsNumber(token[0])) return -1;
    const uint32_t value = uint32_t(ParseLeadingDecimal(token)) - (oneBased ? 1u : 0u);
    parsed[i] = int16_t(uint16_t(value));
  }
  out = parsed;
  return 0;
}

const IAddressProtocolTranslator& GetAddressProtocolTranslator() {
  return *currentTranslator.load(std::memory_order_acquire);
}

void SetAddressProtocolTranslator(const IAddressProtocolTranslator* translator) {
  currentTranslator.store(translator != nullptr ? translator : &kNullTranslator,
                          std::memory_order_release);
}

const IAddressProtocolTranslator& GetNullAddressProtocolTranslator() { return kNullTranslator; }

}  // namespace msgkit
