// OSCGotReply.cpp — "/got" replies: address/value pairs split over messages of bounded size.
#include "osc/OSCGotReply.h"

#include "msgkit/util/Log.h"
#include "osc/OSCArguments.h"

#include <cstring>

namespace msgkit {

// Fills the pooled buffer front to back through one moving cursor. On failure the only reference
// is dropped and the caller gets null, never a partly filled packet.
OSCPacketBufferRef BuildGotPacket(const char* requestTag, const String& pairTags, const uint8_t* arguments,
                                  uint32_t argumentsLength, uint32_t returnWord, uint16_t returnPort) {
  // The count starts at 0 because the final size is known only once everything has been appended.
  OSCPacketBufferRef packet = AllocateOSCPacketBuffer(0, returnWord, returnPort);
  if (!packet) return packet;  // the pool logged the out-of-memory
  uint8_t* cursor = packet->GetData();
  const uint8_t* end = cursor + kOSCPacketBufferSize;
  const String typeTags = String(",s") + pairTags;
  // The length comparison catches a concatenation that came out short, which would otherwise send
  // tags that disagree with the arguments. The appends run in wire order and stop at the first
  // failure.
  if (typeTags.Length() != 2 + pairTags.Length() || AppendPaddedString(cursor, end, "/got") != 0 ||
      AppendPaddedString(cursor, end, typeTags.Cstr()) != 0 ||
      AppendPaddedString(cursor, end, requestTag) != 0 || uint64_t(end - cursor) < argumentsLength) {
    (void)WriteLogLine(kLogError, "BuildGotPacket:  reply of %u argument bytes does not fit an OSC packet\n",
                       argumentsLength);
    return OSCPacketBufferRef();
  }
  if (argumentsLength > 0) memcpy(cursor, arguments, argumentsLength);
  cursor += argumentsLength;
  packet->SetByteCount(int32_t(cursor - packet->GetData()));
  return packet;
}

int32_t SendGotReply(IOSCGotReplyTarget& target, const char* requestTag, const IControlPointAddressSet& addresses,
                     const IControlPointValueSet& values, uint32_t returnWord, uint16_t returnPort) {
  const char* tag = requestTag != nullptr ? requestTag : "";
  // The scan stops at 769 characters, enough to tell that a tag is too long without reading all of
  // it.
  const uint32_t tagLength = uint32_t(strnlen(tag, kGotMaxRequestTagLength + 1));
  if (tagLength > kGotMaxRequestTagLength) {
    (void)WriteLogLine(kLogError, "SendGotReply:  request tag longer than %u characters; not answered\n",
                       kGotMaxRequestTagLength);
    return -1;
  }
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  // Both iterators are obtained before anything is queued, so -1 means that nothing was sent.
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return -1;

  uint8_t work[kGotWorkAreaBytes];
  // A 100-character tag leaves 924 bytes for pairs; the longest, 768, leaves exactly the 256 that
  // a new message needs.
  const uint8_t* const workEnd = work + kGotWorkAreaBytes - tagLength;
  uint8_t* cursor = work;
  String pairTags;
  auto flush = [&]() {
    // Makes the closing call harmless when nothing is pending; empty sets therefore send no
    // message and still return 0.
    if (pairTags.Length() == 0) return;
    // Without a packet this part of the answer is lost; the rest is still sent.
    (void)target.QueueGotPacket(tag, pairTags, work, uint32_t(cursor - work), returnWord, returnPort);
    cursor = work;
    pairTags = "";
  };
  while (true) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    if (address == nullptr) break;
    const ControlPointValue* value = valueIterator->GetNextValue();
    if (value == nullptr) break;
    // Checked only between pairs, so an address and its value always share a message. At 126 tags
    // another pair is still accepted.
    if (uint32_t(workEnd - cursor) < kGotMinRoomBytes || pairTags.Length() >= kGotMaxCollectedTags) flush();
    uint8_t* const pairStart = cursor;
    const uint32_t tagsBefore = pairTags.Length();
    if (AppendAddressArgument(cursor, workEnd, pairTags, *address, 'b') != 0) {
      (void)WriteLogLine(kLogCritical, "SendGotReply:  Couldn't fit reply address [%s] into OSC buffer!\n",
                         address->ToString(true).Cstr());
      continue;
    }
    if (AppendValueArgument(cursor, workEnd, pairTags, *value) != 0) {
      (void)WriteLogLine(kLogError, "SendGotReply:  Couldn't fit reply value for [%s] into OSC buffer!\n",
                         address->ToString(true).Cstr());
      // The address is already in the work area; left there without its value, it would misalign
      // the pairs after it.
      cursor = pairStart;
      (void)pairTags.AssignSubstring(pairTags, 0, tagsBefore);  // shrinking never allocates
      continue;
    }
  }
  // Sends the last, partly filled message, which no later pair would push out.
  flush();
  return 0;
}

}  // namespace msgkit
