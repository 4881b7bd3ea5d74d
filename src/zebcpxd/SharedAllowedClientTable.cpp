// SharedAllowedClientTable.cpp — the instance's allowed-client table in shared memory, and telling daemons it changed.
#include "zebcpxd/SharedAllowedClientTable.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/util/Queue.h"
#include "zebcpxd/SharedTableWords.h"
#include "zebcpxd/SimframeRoles.h"

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint64_t kNotifyConnectTimeoutMicros = 500'000;
constexpr uint32_t kCuedRecheckWhat = 0x43756571;    // "Cueq"
constexpr uint32_t kRavozoRecheckWhat = 0x6F767454;  // "ovtT"
// Link command 20 ("re-check the allowed clients") to device 127, with its checksum.
constexpr uint8_t kFrameLinkRecheckCommand[] = {0xF0, 0x1F, 0x7E, 0x30, 0x7F, 0x14, 0x20, 0xF7};

// Is `address` one of this machine's own (any loopback address or an interface's)?
bool IsOwnAddress(uint32_t address) {
  if ((address & 0xFF000000u) == 0x7F000000u) return true;
  Queue<NetworkInterfaceInfo> interfaces;
  if (ListNetworkInterfaces(interfaces) != 0) return false;
  for (uint32_t i = 0; i < interfaces.GetNumItems(); ++i) {
    if (interfaces[i].Address() == address) return true;
  }
  return false;
}

void SendRawToLocalPort(uint16_t port, const uint8_t* bytes, uint32_t size) {
  const int32_t socket = ConnectToAddress(kLoopbackIPAddress, port, nullptr, nullptr, false, kNotifyConnectTimeoutMicros);
  if (socket < 0) return;
  (void)SendSocketData(socket, bytes, size, true);  // a daemon that is not listening is simply not told
  CloseSocketDescriptor(socket);
}

}  // namespace

String AllowedClientsAreaName(const String& key) { return key + "_allowedips"; }

bool IsConnectionAllowed(const char* tableName, uint32_t address, bool grantList, bool valueWithoutTable) {
  if (address == 0) return valueWithoutTable;
  SharedMemoryArea area;
  if (area.Open(tableName, 0, true) != 0) {
    // No table is no restriction; a table we cannot read must not open the door.
    return errno == ENOENT ? valueWithoutTable : false;
  }
  const uint8_t* entries = area.AreaPointer();
  const uint32_t count = area.AreaSize() / 4;
  bool matched = false;
  int32_t ownAddress = -1;  // looked up once, only when an entry 127.0.0.1 needs it
  for (uint32_t i = 0; i < count && !matched; ++i) {
    const uint32_t entry = shared_table::ReadWord(entries + 4 * i);
    if (entry == 0) continue;
    if (entry == address) {
      matched = true;
    } else if (entry == kLoopbackIPAddress) {
      if (ownAddress < 0) ownAddress = IsOwnAddress(address) ? 1 : 0;
      matched = (ownAddress == 1);
    }
  }
  return matched ? grantList : !grantList;
}

bool SharedAllowedClientTable::IsClientAllowed(uint32_t ip) const {
  const bool withoutTable =
      GetAdmitAllClientsWithoutTable() || (ip & 0xFF000000u) == 0x7F000000u;
  return IsConnectionAllowed(tableName_.Cstr(), ip, true, withoutTable);
}

int32_t SendMessageToLocalPort(uint16_t port, const MessageRef& message) {
  if (!message) return -1;
  const int32_t socket = ConnectToAddress(kLoopbackIPAddress, port, nullptr, nullptr, false, kNotifyConnectTimeoutMicros);
  if (socket < 0) return -1;
  Ref<MessageIOGateway> gateway(NewObject<MessageIOGateway>());
  DataIORef stream(NewObject<TCPSocketDataIO>(socket, true));
  if (!gateway || !stream) {
    if (!stream) CloseSocketDescriptor(socket);
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  gateway->ReplaceDataIO(stream);
  if (gateway->QueueMessage(message) != 0) return -1;
  while (gateway->HasPendingOutput()) {
    if (gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) <= 0) return -1;
  }
  return 0;  // the stream closes with its last reference
}

void NotifyAllowedClientsChanged(uint32_t instance) {
  const MessageRef cuedNotice = ObtainMessageFromPool(kCuedRecheckWhat);
  if (cuedNotice) (void)SendMessageToLocalPort(PortsForInstance(instance).cued, cuedNotice);
  const MessageRef ravozoNotice = ObtainMessageFromPool(kRavozoRecheckWhat);
  if (ravozoNotice) (void)SendMessageToLocalPort(PortsForInstance(instance).ravozo, ravozoNotice);
  SendRawToLocalPort(PortsForInstance(instance).frameLink, kFrameLinkRecheckCommand,
                     sizeof(kFrameLinkRecheckCommand));
}

void ListAllowedClients(const String& key) {
  const String name = AllowedClientsAreaName(key);
  SharedMemoryArea area;
  if (area.Open(name.Cstr(), 0, true) != 0) {
    WriteLogLine(kLogInfo,
                 "According to shared memory area [%s], there are no restrictions on which IP addresses can connect.\n",
                 name.Cstr());
    return;
  }
  if (area.AreaSize() < 4) {
    WriteLogLine(kLogInfo, "According to shared memory area [%s], no IP addresses are allowed to connect(!!!)\n",
                 name.Cstr());
    return;
  }
  WriteLogLine(kLogInfo, "According to shared memory area [%s], only the following IP addresses may connect:\n",
               name.Cstr());
  const uint32_t count = area.AreaSize() / 4;
  for (uint32_t i = 0; i < count; ++i) {
    char dotted[32];
    FormatDottedIPAddress(shared_table::ReadWord(area.AreaPointer() + 4 * i), dotted);
    WriteLogLine(kLogInfo, "   #%lu:  %s\n", static_cast<unsigned long>(i + 1), dotted);
  }
}

int32_t SetAllowedClients(const String& key, const Message& options, uint32_t instance) {
  const String name = AllowedClientsAreaName(key);
  bool deleteFailed = false;
  {
    SharedMemoryArea old;
    if (old.Open(name.Cstr(), 0, true) == 0 && old.DeleteArea() != 0) deleteFailed = true;
  }

  Queue<uint32_t> addresses;
  MessageFieldIterator it = options.IterateFieldNames();
  for (const String* option = it.NextName(); option != nullptr; option = it.NextName()) {
    if (!LooksLikeDottedIPAddress(option->Cstr())) continue;
    uint32_t address = ParseDottedIPAddress(option->Cstr());
    if (address == 0xFFFFFFFFu) address = 0;
    if (addresses.LastIndexOfItem(address) < 0 && addresses.AppendItem(address) != 0) return -1;  // logged by the queue
  }

  if (addresses.GetNumItems() == 0) {
    if (deleteFailed) {
      WriteLogLine(kLogError, "Couldn't delete shared memory area [%s]: it is still in use\n", name.Cstr());
      return -1;
    }
    WriteLogLine(kLogInfo, "Cleared allowed-clients table [%s]; now any IP address is allowed to connect.\n",
                 name.Cstr());
    NotifyAllowedClientsChanged(instance);
    return 0;
  }
  if (addresses.LastIndexOfItem(kLoopbackIPAddress) < 0 && addresses.AppendItem(kLoopbackIPAddress) != 0) return -1;

  const uint32_t count = addresses.GetNumItems();
  WriteLogLine(kLogInfo,
               "Setting the allowed-clients table at [%s] to allow connections from only the following IP addresses:\n",
               name.Cstr());
  for (uint32_t i = 0; i < count; ++i) {
    char dotted[32];
    FormatDottedIPAddress(addresses[i], dotted);
    WriteLogLine(kLogInfo, "   #%lu:    %s\n", static_cast<unsigned long>(i + 1), dotted);
  }

  // An area still in use could not be deleted above: find its size, so a larger one
  // gets its surplus entries zeroed instead of left in force.
  uint32_t oldSize = 0;
  {
    SharedMemoryArea survivor;
    if (survivor.Open(name.Cstr(), 0, false) == 0) oldSize = survivor.AreaSize();
  }
  const uint32_t newSize = 4 * count;
  SharedMemoryArea area;
  if (area.Open(name.Cstr(), oldSize > newSize ? oldSize : newSize, true) != 0) {
    WriteLogLine(kLogError, "Couldn't create shared memory area [%s]!\n", name.Cstr());
    return -1;
  }
  if (oldSize != 0 && oldSize != newSize) {
    WriteLogLine(kLogError, "Error, shared memory area [%s] was the wrong size (expected %lu bytes, got %lu bytes)\n",
                 name.Cstr(), static_cast<unsigned long>(newSize), static_cast<unsigned long>(oldSize));
  }
  memset(area.AreaPointer(), 0, area.AreaSize());
  for (uint32_t i = 0; i < count; ++i) memcpy(area.AreaPointer() + 4 * i, &addresses[i], 4);
  area.Close();
  NotifyAllowedClientsChanged(instance);
  return 0;
}

uint32_t EndSessionsNoLongerAllowed(const String& key, SessionTable::Iterator sessions) {
  if (key.Length() == 0) return 0;
  const String table = AllowedClientsAreaName(key);
  uint32_t ended = 0;
  for (AbstractReflectSessionRef* next = sessions.NextValue(); next != nullptr; next = sessions.NextValue()) {
    const AbstractReflectSessionRef session = *next;
    if (!session || session->AcceptPort() == 0) continue;
    // The socket's own peer address first: the host text may be a mapped name.
    uint32_t address = PeerIPAddress(session->SocketDescriptor());
    if (address == 0) address = ParseDottedIPAddress(session->PeerHostName().Cstr());
    // A peer whose address cannot be read is refused, as on accept.
    // Without a table the rule of a new connection holds: loopback only unless opened.
    const bool withoutTable = GetAdmitAllClientsWithoutTable() || (address & 0xFF000000u) == 0x7F000000u;
    if (address != 0 && IsConnectionAllowed(table.Cstr(), address, true, withoutTable)) continue;
    (void)WriteLogLine(kLogInfo, "%s is no longer an allowed client; disconnecting\n",
                       session->DescriptionText().Cstr());
    session->EndSession();
    ++ended;
  }
  return ended;
}

}  // namespace msgkit
