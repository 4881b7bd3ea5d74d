// RefusedPeerLog.cpp — log lines for refused peers, at most one per address per minute.
#include "msgkit/reflector/RefusedPeerLog.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

bool RefusedPeerLog::NoteRefused(uint32_t ip, uint16_t port, uint64_t nowMicros) {
  Entry* entry = entries_.GetValuePointer(ip);
  if (entry != nullptr && nowMicros - entry->lastLineMicros < kIntervalMicros) {
    ++entry->unlogged;
    return false;
  }
  char addressText[16];
  FormatDottedIPAddress(ip, addressText);
  if (entry != nullptr && entry->unlogged > 0) {
    (void)WriteLogLine(kLogWarning,
                       "Refused connection from [%s] on port %u: not an allowed client (%u more refused since the "
                       "last line)\n",
                       addressText, static_cast<unsigned>(port), static_cast<unsigned>(entry->unlogged));
  } else {
    (void)WriteLogLine(kLogWarning, "Refused connection from [%s] on port %u: not an allowed client\n", addressText,
                       static_cast<unsigned>(port));
  }
  if (entry == nullptr) {
    if (entries_.GetNumItems() >= kMaxAddresses) ForgetOldest(nowMicros);
    entry = entries_.GetOrPut(ip);
    if (entry == nullptr) return true;  // logged by the table; this address is simply not remembered
  }
  entry->lastLineMicros = nowMicros;
  entry->unlogged = 0;
  return true;
}

void RefusedPeerLog::ForgetOldest(uint64_t nowMicros) {
  // Addresses whose interval has passed carry nothing worth keeping; if none has, the
  // oldest entries (the table keeps insertion order) go.
  Hashtable<uint32_t, Entry>::Iterator it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  const uint32_t* key;
  Queue<uint32_t> stale;
  while ((key = it.NextKey()) != nullptr) {
    const Entry* entry = entries_.GetValuePointer(*key);
    if (entry != nullptr && nowMicros - entry->lastLineMicros >= kIntervalMicros) (void)stale.AppendItem(*key);
  }
  for (uint32_t i = 0; i < stale.GetNumItems(); ++i) (void)entries_.RemoveEntry(stale[i]);
  while (entries_.GetNumItems() >= kMaxAddresses) {
    const uint32_t* first = entries_.GetFirstKey();
    if (first == nullptr || entries_.RemoveEntry(*first) != 0) break;
  }
}

}  // namespace msgkit
