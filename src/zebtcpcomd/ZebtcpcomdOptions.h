// ZebtcpcomdOptions.h — the frame link daemon's command-line options: listening port, upstream links, filters.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "support/FrameLinkRouting.h"

#include <cstdint>

namespace msgkit {

/// Port of the frame link: the daemon's TCP and UDP port, and a frame's controller card.
constexpr uint16_t kDefaultFrameLinkPort = 2980;
/// A "host" value starting with this names a serial device (the rest of the value).
constexpr const char* kSerialHostPrefix = "serial.";
/// The frame's serial link rate.
constexpr uint32_t kFrameLinkBaudRate = 38400;

/// One upstream link named by a "host" value: a TCP host and port, or a serial device.
struct UpstreamLinkSpec {
  String host;  // host name or dotted address; the device path for a serial link
  uint16_t port = kDefaultFrameLinkPort;  // TCP only
  bool isSerial = false;
};

/// Reads one "host" value. "serial.<device>" names a serial device. Otherwise, when the
/// value holds both a '.' and a ':', the text before the first ':' is the host and the
/// number after it the port ("10.0.0.5:3000"); else the whole value is the host
/// ("framehost:3000" stays whole). A port that is absent, not a number or not in
/// 1..65535 gives 2980.
[[nodiscard]] UpstreamLinkSpec ParseUpstreamHostValue(const String& value);

/// The listening port for the "port" value: 1..65535 as written; empty, 0, negative or
/// not a number gives 2980, and so does a value above 65535 (logged as a warning).
[[nodiscard]] uint16_t ParseFrameLinkPort(const String& value);

/// Everything the daemon reads from its command line besides the standard options.
struct ZebtcpcomdOptions {
  bool master = false;            // "master": the master of the daemons
  String sharedMemoryName;        // "shmem": the instance's areas; empty = no client filter
  Queue<UpstreamLinkSpec> links;  // every "host" value, in the order written
  bool catchSignals = false;      // "catchsignals": Control-C ends the daemon cleanly
  uint16_t port = kDefaultFrameLinkPort;  // "port"
  bool noUDP = false;             // "noudp"
  uint64_t maxCustomPrefixNodes = CustomPrefixNodeBudget::kDefaultMaxNodes;  // "prefixnodes"
};

/// The total of custom link prefix nodes for the "prefixnodes" value: a number of 1 or
/// more as written; anything else keeps the default (logged as a warning).
[[nodiscard]] uint64_t ParseCustomPrefixNodeCap(const String& value);

/// Reads the daemon's own options from the parsed arguments (one string field per key,
/// a repeated key holding every value). 0, or -1 (logged) when memory runs out.
[[nodiscard]] int32_t ParseZebtcpcomdOptions(const Message& args, ZebtcpcomdOptions* out);

}  // namespace msgkit
