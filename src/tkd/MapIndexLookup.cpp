// MapIndexLookup.cpp — dense module positions to the channel indices a configuration lists, and back.
#include "tkd/MapIndexLookup.h"

namespace msgkit {

int32_t GetPartnerChannel(const IIndexLookup& lookup, int16_t channelIndex) {
  const int32_t position = lookup.GetPosition(channelIndex);
  if (position < 0) return -1;
  return lookup.GetChannelIndex((position & 1) == 0 ? position + 1 : position - 1);
}

int32_t MapIndexLookup::GetChannelIndex(int32_t position) const {
  const int16_t* index = forward_.GetValuePointer(position);
  return index != nullptr ? *index : -1;
}

int32_t MapIndexLookup::GetPosition(int16_t channelIndex) const {
  const int32_t* position = reverse_.GetValuePointer(channelIndex);
  return position != nullptr ? *position : -1;
}

void MapIndexLookup::Clear() {
  forward_.Clear();
  reverse_.Clear();
}

int32_t MapIndexLookup::AddMapping(int32_t position, int16_t channelIndex) {
  int16_t oldIndex = 0;
  bool hadPosition = false;
  if (forward_.PutValue(position, channelIndex, &oldIndex, &hadPosition) != 0) return -1;  // logged by the table
  if (reverse_.PutValue(channelIndex, position) != 0) {
    // Put the forward table back as it was.
    if (hadPosition) {
      (void)forward_.PutValue(position, oldIndex);  // the key exists: a replace cannot fail
    } else {
      (void)forward_.RemoveEntry(position);  // just added
    }
    return -1;
  }
  return 0;
}

void PanMapIndexLookup::Clear() {
  MapIndexLookup::Clear();
  panned_.Clear();
}

}  // namespace msgkit
