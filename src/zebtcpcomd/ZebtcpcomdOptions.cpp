// ZebtcpcomdOptions.cpp — the frame link daemon's command-line options: listening port, upstream links, filters.
#include "zebtcpcomd/ZebtcpcomdOptions.h"

#include "msgkit/util/Log.h"

#include <charconv>
#include <cstring>

namespace msgkit {

namespace {

// Turns the daemon's parsed arguments into typed options. Number fields share one lenient decimal
// reader, and a value that cannot be used falls back to a default instead of stopping the daemon;
// only a failed append to the link list makes parsing fail.
constexpr int64_t kMaxPort = 65535;

// The signed decimal at the start of `text` (digits after an optional '-'); false when
// there is none.
bool ReadLeadingDecimal(const char* text, int64_t* outValue) {
  const char* end = text + strlen(text);
  const std::from_chars_result parsed = std::from_chars(text, end, *outValue);
  // Text after the digits is ignored, so "80x" gives 80. A leading space, a '+' or a number too
  // big for int64_t counts as no number.
  return parsed.ec == std::errc();
}

bool HasField(const Message& args, const char* name) { return args.LookupFieldArray(String(name), kAnyTypeCode) != nullptr; }

}  // namespace

UpstreamLinkSpec ParseUpstreamHostValue(const String& value) {
  UpstreamLinkSpec entry;
  if (value.StartsWith(kSerialHostPrefix)) {
    entry.isSerial = true;
    entry.host = value.Substring(static_cast<uint32_t>(strlen(kSerialHostPrefix)));
    return entry;
  }
  const int32_t colon = value.IndexOfChar(':');
  if (colon < 0 || value.IndexOfChar('.') < 0) {
    entry.host = value;
    return entry;
  }
  entry.host = value.GetRange(0, static_cast<uint32_t>(colon));
  int64_t port = 0;
  // A missing or out-of-range port leaves the entry's default port in place.
  if (ReadLeadingDecimal(value.Cstr() + colon + 1, &port) && port > 0 && port <= kMaxPort) {
    entry.port = static_cast<uint16_t>(port);
  }
  return entry;
}

uint16_t ParseFrameLinkPort(const String& value) {
  int64_t port = 0;
  if (!ReadLeadingDecimal(value.Cstr(), &port) || port < 1) return kDefaultFrameLinkPort;
  if (port > kMaxPort) {
    WriteLogLine(kLogWarning, "Port [%s] is out of range, using port %u.\n", value.Cstr(), unsigned{kDefaultFrameLinkPort});
    return kDefaultFrameLinkPort;
  }
  return static_cast<uint16_t>(port);
}

uint64_t ParseCustomPrefixNodeCap(const String& value) {
  int64_t nodes = 0;
  // "0", "-5" and "abc" all end up at the default cap.
  if (!ReadLeadingDecimal(value.Cstr(), &nodes) || nodes < 1) {
    WriteLogLine(kLogWarning, "Prefix node cap [%s] is not a positive number, using %llu.\n", value.Cstr(),
                 static_cast<unsigned long long>(CustomPrefixNodeBudget::kDefaultMaxNodes));
    return CustomPrefixNodeBudget::kDefaultMaxNodes;
  }
  return static_cast<uint64_t>(nodes);
}

// Options that are absent leave their fields in *out as they were, so the caller passes an object
// that already holds the defaults.
int32_t ParseZebtcpcomdOptions(const Message& args, ZebtcpcomdOptions* out) {
  out->master = HasField(args, "master");
  String text;
  if (args.ReadString(String("shmem"), 0, text) == 0) out->sharedMemoryName = text;
  // Reads host values by index until one is missing; their order becomes the order in which the
  // links are tried.
  for (uint32_t i = 0; args.ReadString(String("host"), i, text) == 0; ++i) {
    if (out->links.AppendItem(ParseUpstreamHostValue(text)) != 0) return -1;  // logged by the queue
  }
  out->catchSignals = HasField(args, "catchsignals");
  if (args.ReadString(String("port"), 0, text) == 0) out->port = ParseFrameLinkPort(text);
  out->noUDP = HasField(args, "noudp");
  if (args.ReadString(String("prefixnodes"), 0, text) == 0) out->maxCustomPrefixNodes = ParseCustomPrefixNodeCap(text);
  return 0;
}

}  // namespace msgkit
