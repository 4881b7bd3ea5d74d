// WebPageText.cpp — the texts of the file web server's pages: MIME types, escaping, frame lists, status values, sysex and form parsing.
#include "zebcpxd/WebPageText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

struct MimeRow {
  const char* extension;
  const char* type;
};
constexpr MimeRow kMimeRows[] = {
    {".jpeg", "image/jpeg"},    {".jpg", "image/jpeg"},      {".gif", "image/gif"},
    {".txt", "text/plain"},     {".html", "text/html"},      {".htm", "text/html"},
    {".zip", "application/zip"}, {".jar", "application/java-archive"},
};
constexpr const char* kDefaultMimeType = "application/octet-stream";

struct StatusRow {
  const char* name;
  const char* shortName;
};
constexpr StatusRow kStatusRows[] = {
    {"DSP  Usage", "DSP"},          {"DMEM Usage", "DMEM"},           {"Prev Link", "Prev"},
    {"Next Link", "Next"},          {"Control Latency", "Latency"},   {"Mix Points Used", "MixPoints"},
    {"Front Temperature", "Front"}, {"Back  Temperature", "Back"},    {"Vcc1", nullptr},
    {"Vcc2", nullptr},              {"Vcc3", nullptr},                {"Dcc1", nullptr},
    {"Dcc2", nullptr},              {"Project Checksum", nullptr},    {"Config Checksum", nullptr},
    {"Boot ID", nullptr},           {"Subscription Count", nullptr},
};
constexpr uint32_t kNumStatusRows = sizeof(kStatusRows) / sizeof(kStatusRows[0]);
constexpr const char* kLinkStates[] = {"No Link (black)", "Trouble (red)", "Working (green)", "Syncing (orange)"};
constexpr const char* kSmallLinkStates[] = {"NoLink!", "Trouble", "Working", "Syncing"};

constexpr const char* kNotFoundTail =
    "] Not Found</H1></head>"
    "<body>Available special Corvane commands include:<ol>"
    "<li>status?[all|(id,id,...)]       (check frame(s) status)</li>"
    "<li>smallstatus?[all|(id,id,...)]  (as above, but smaller format)</li>"
    "<li>sysex?[F0],1F,7E,...,[CK],[F7] (send a sysex to frame(s))</li>"
    "<li>:8000                          (show current contents of system log)</li>"
    "</ol></body></html>";

int32_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one form value of `length` bytes; -1 for a bad escape, a NUL or no room.
int32_t DecodeFormValue(const char* value, size_t length, char* out, size_t outSize) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = value[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%') {
      if (i + 2 >= length) return -1;
      const int32_t high = HexDigitValue(value[i + 1]);
      const int32_t low = HexDigitValue(value[i + 2]);
      if (high < 0 || low < 0) return -1;
      c = char(high * 16 + low);
      i += 2;
    }
    if (c == '\0' || n + 1 >= outSize) return -1;
    out[n++] = c;
  }
  out[n] = '\0';
  return 0;
}

}  // namespace

const char* MimeTypeForTarget(const char* target) {
  const char* dot = strrchr(target, '.');
  if (dot == nullptr) return kDefaultMimeType;
  for (const MimeRow& row : kMimeRows) {
    if (strcmp(dot, row.extension) == 0) return row.type;
  }
  return kDefaultMimeType;
}

int32_t AppendHtmlEscaped(String* out, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    int32_t result = 0;
    switch (*p) {
      case '<': result = out->AppendChars("&lt;"); break;
      case '>': result = out->AppendChars("&gt;"); break;
      case '&': result = out->AppendChars("&amp;"); break;
      case '"': result = out->AppendChars("&quot;"); break;
      default: result = out->AppendChar(*p); break;
    }
    if (result != 0) return -1;
  }
  return 0;
}

uint32_t ParseWantedFrames(const char* target) {
  const char* query = strchr(target, '?');
  if (query == nullptr || strncmp(query + 1, "all", 3) == 0) return kAllFramesWanted;
  uint32_t wanted = 0;
  const char* item = query + 1;
  // The not-found page shows the list in parentheses, "(id,id,...)": a list typed as
  // shown is taken, its parentheses dropped.
  const bool enclosed = *item == '(';
  if (enclosed) ++item;
  while (true) {
    // Only a plain decimal number counts; strtol's blanks, signs and overflow would let
    // text that is no frame number name one.
    uint32_t value = 0;
    uint32_t digits = 0;
    const char* p = item;
    while (*p >= '0' && *p <= '9') {
      if (value < 1000) value = value * 10 + uint32_t(*p - '0');
      ++digits;
      ++p;
    }
    const bool ends = *p == ',' || *p == '\0' || (enclosed && *p == ')' && p[1] == '\0');
    if (digits > 0 && ends && value >= 1 && value <= 32) wanted |= 1u << (value - 1);
    const char* comma = strchr(item, ',');
    if (comma == nullptr) break;
    item = comma + 1;
  }
  return wanted;
}

String FormatFrameList(uint32_t wanted) {
  String text;
  bool first = true;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((wanted & (1u << bit)) == 0) continue;
    char piece[16];
    snprintf(piece, sizeof(piece), first ? " %i" : ", %i", int(bit + 1));
    if (text.AppendChars(piece) != 0) return String();
    first = false;
  }
  return text;
}

const char* StatusValueName(uint32_t index) { return index < kNumStatusRows ? kStatusRows[index].name : "???"; }

const char* StatusValueShortName(uint32_t index) {
  return index < kNumStatusRows ? kStatusRows[index].shortName : nullptr;
}

void FormatStatusValue(uint32_t index, uint32_t value, bool small, char* out, size_t outSize) {
  switch (index) {
    case 0:
    case 1:
      snprintf(out, outSize, "%u%%", value);
      return;
    case 2:
    case 3:
      if (value < 4) {
        snprintf(out, outSize, "%s", small ? kSmallLinkStates[value] : kLinkStates[value]);
      } else {
        snprintf(out, outSize, "%u???", value);
      }
      return;
    case 4:
      snprintf(out, outSize, "%.02fms", double(value) / 6.0);
      return;
    case 6:
    case 7:
      snprintf(out, outSize, "%.02f&deg;C", double(value) / 100.0);
      return;
    case 8:
    case 9:
    case 11:
    case 12:
      snprintf(out, outSize, "+%.2f", double(value) / 100.0);
      return;
    case 10:
      snprintf(out, outSize, "-%.2f", double(value) / 100.0);
      return;
    default:
      snprintf(out, outSize, "%u", value);
      return;
  }
}

uint32_t ParseSysexText(const char* text, uint8_t* out, uint32_t maxBytes) {
  uint32_t count = 0;
  const char* p = text;
  while (*p != '\0') {
    if (HexDigitValue(*p) < 0) {
      ++p;
      continue;
    }
    uint32_t value = 0;
    while (HexDigitValue(*p) >= 0) value = ((value << 4) | uint32_t(HexDigitValue(*p++))) & 0xFF;
    if (value >= 0xF0 && value <= 0xF6) {
      count = 0;
      continue;
    }
    if (count < maxBytes) out[count++] = uint8_t(value);
  }
  if (count >= 2 && out[count - 1] == 0xF7) count -= 2;
  return count;
}

uint8_t FrameSysexChecksum(const uint8_t* bytes, uint32_t count) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += bytes[i];
  return uint8_t((0u - sum) & 0x7F);
}

int32_t FindFormField(const char* body, const char* name, char* out, size_t outSize) {
  const size_t nameLength = strlen(name);
  bool found = false;
  for (const char* field = body; field != nullptr && *field != '\0';) {
    const char* end = strchr(field, '&');
    const size_t length = end != nullptr ? size_t(end - field) : strlen(field);
    if (length > nameLength && strncmp(field, name, nameLength) == 0 && field[nameLength] == '=') {
      if (found) return -1;  // two values: which one was meant is unclear, so neither is used
      if (DecodeFormValue(field + nameLength + 1, length - nameLength - 1, out, outSize) != 0) return -1;
      found = true;
    }
    field = end != nullptr ? end + 1 : nullptr;
  }
  return found ? 0 : -1;
}

String NotFoundPage(const char* target) {
  String page("HTTP/1.0 404 File Not Found\r\nContent-type: text/html\r\n\r\n"
              "<html><head><title>Corvane</title><H1>File/Command [");
  if (AppendHtmlEscaped(&page, target) != 0 || page.AppendChars(kNotFoundTail) != 0) return String();
  return page;
}

}  // namespace msgkit
