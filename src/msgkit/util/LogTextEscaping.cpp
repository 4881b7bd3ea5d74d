// LogTextEscaping.cpp — outside text made safe to stand inside one log line.
#include "msgkit/util/LogTextEscaping.h"

namespace msgkit {

String EscapeLogText(const String& text) {
  static const char kDigits[] = "0123456789abcdef";
  String out;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.Cstr()[i]);
    if (c == '\\') {
      (void)out.AppendChars("\\\\");  // a failed append is logged by String
    } else if (c < 0x20 || c == 0x7F) {
      const char escaped[5] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0x0F], '\0'};
      (void)out.AppendChars(escaped);
    } else {
      (void)out.AppendChar(char(c));
    }
  }
  return out;
}

String EscapeLogText(const char* text) { return text == nullptr ? String("(null)") : EscapeLogText(String(text)); }

}  // namespace msgkit
