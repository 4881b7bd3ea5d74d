// Zeb9ConfigGeneratorHSB.cpp — places the configuration's I/O points on the high-speed bus.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

constexpr uint32_t kNoOrder = UINT32_MAX;
const char* const kBaseFields[] = {"_linkBase", "_expBase", "_passthroughBase"};

[[nodiscard]] int32_t AffinityValue(const IOPoint& p) { return static_cast<int32_t>(p.lowChannelAffinity); }

// The two lowest distinct group positions that use one Link Channel.
struct ChannelUsers {
  uint32_t first = kNoOrder;
  uint32_t second = kNoOrder;
};

// Groups in the order they are first met scanning from the last point to the first.
// -1 when a table cannot grow.
[[nodiscard]] int32_t ListGroupsBackwards(const Queue<IOPoint>& points, Queue<int32_t>& outGroups,
                                          Hashtable<int32_t, uint32_t>& outOrder) {
  for (uint32_t i = points.GetNumItems(); i-- > 0;) {
    const int32_t group = points[i].channelGroupID;
    if (outOrder.ContainsKey(group)) continue;
    if (outOrder.PutValue(group, outGroups.GetNumItems()) != 0 || outGroups.AppendItem(group) != 0) return -1;
  }
  return 0;
}

// Merges the later group of the first pair (in backwards-met order) that shares a Link
// Channel into the earlier one. True when a merge happened.
[[nodiscard]] bool MergeFirstSharingGroups(Queue<IOPoint>& points) {
  Queue<int32_t> groups;
  Hashtable<int32_t, uint32_t> order;
  Hashtable<int16_t, ChannelUsers> users;
  if (ListGroupsBackwards(points, groups, order) != 0) return false;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    const IOPoint& p = points[i];
    if (p.linkChannel < 0) continue;
    const uint32_t* o = order.GetValuePointer(p.channelGroupID);
    ChannelUsers* u = users.GetOrPut(p.linkChannel);
    if (o == nullptr || u == nullptr) return false;
    if (*o < u->first) {
      u->second = u->first;
      u->first = *o;
    } else if (*o != u->first && *o < u->second) {
      u->second = *o;
    }
  }
  // The earliest group that shares a channel is the smallest in every channel it shares,
  // so its partner is the smallest second user among those channels.
  uint32_t earlier = kNoOrder;
  uint32_t later = kNoOrder;
  HashtableIterator<int16_t, ChannelUsers> it(users);
  const int16_t* channel = nullptr;
  ChannelUsers* u = nullptr;
  while (it.GetNextKeyAndValue(channel, u) == 0) {
    if (u->second == kNoOrder) continue;
    if (u->first < earlier) {
      earlier = u->first;
      later = u->second;
    } else if (u->first == earlier && u->second < later) {
      later = u->second;
    }
  }
  if (earlier == kNoOrder) return false;
  const int32_t keep = groups[earlier];
  const int32_t drop = groups[later];
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    if (points[i].channelGroupID == drop) points[i].channelGroupID = keep;
  }
  return true;
}

// Gives every point the lowest affinity among the points that share its key (Link
// Channel or group). True when a point changed.
template <class K, class KeyOf, class Skip>
[[nodiscard]] bool SpreadLowestAffinity(Queue<IOPoint>& points, KeyOf keyOf, Skip skip) {
  Hashtable<K, int32_t> lowest;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    if (skip(points[i])) continue;
    int32_t* low = lowest.GetOrPut(keyOf(points[i]), AffinityValue(points[i]));
    if (low == nullptr) return false;
    if (AffinityValue(points[i]) < *low) *low = AffinityValue(points[i]);
  }
  bool changed = false;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    if (skip(points[i])) continue;
    const int32_t* low = lowest.GetValuePointer(keyOf(points[i]));
    if (low != nullptr && *low != AffinityValue(points[i])) {
      points[i].lowChannelAffinity = static_cast<LowChannelAffinity>(*low);
      changed = true;
    }
  }
  return changed;
}

struct GroupAffinity {
  int32_t group;
  int32_t affinity;
};

int32_t CompareGroupAffinity(const GroupAffinity* a, const GroupAffinity* b, void* /*cookie*/) {
  return a->affinity < b->affinity ? -1 : (a->affinity > b->affinity ? 1 : 0);
}

struct RankedChannel {
  uint32_t rank;
  int16_t channel;
};

int32_t CompareRankedChannels(const RankedChannel* a, const RankedChannel* b, void* /*cookie*/) {
  if (a->rank != b->rank) return a->rank < b->rank ? -1 : 1;
  return int32_t(a->channel) - int32_t(b->channel);
}

// Old Link Channel -> new channel number, group by group in affinity order. -1 when a
// table cannot grow.
[[nodiscard]] int32_t NumberChannels(const Queue<IOPoint>& points, Hashtable<int16_t, int16_t>& outTable) {
  Queue<GroupAffinity> groups;
  Hashtable<int32_t, uint32_t> seen;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    const IOPoint& p = points[i];
    const uint32_t* at = seen.GetValuePointer(p.channelGroupID);
    if (at != nullptr) {
      GroupAffinity& g = groups[*at];
      if (AffinityValue(p) < g.affinity) g.affinity = AffinityValue(p);
      continue;
    }
    if (seen.PutValue(p.channelGroupID, groups.GetNumItems()) != 0 ||
        groups.AppendItem(GroupAffinity{p.channelGroupID, AffinityValue(p)}) != 0) {
      return -1;
    }
  }
  groups.SortRange(CompareGroupAffinity);  // stable: ties keep their first-met order

  // One (group rank, channel) pair per point on the bus, sorted: channels come out
  // group by group and ascending within a group.
  Hashtable<int32_t, uint32_t> rankOf;
  for (uint32_t g = 0; g < groups.GetNumItems(); ++g) {
    if (rankOf.PutValue(groups[g].group, g) != 0) return -1;
  }
  Queue<RankedChannel> ranked;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    const IOPoint& p = points[i];
    const uint32_t* rank = rankOf.GetValuePointer(p.channelGroupID);
    if (p.linkChannel < 0 || rank == nullptr) continue;
    if (ranked.AppendItem(RankedChannel{*rank, p.linkChannel}) != 0) return -1;
  }
  ranked.SortRange(CompareRankedChannels);
  int32_t next = 0;
  for (uint32_t i = 0; i < ranked.GetNumItems(); ++i) {
    if (outTable.ContainsKey(ranked[i].channel)) continue;
    if (outTable.PutValue(ranked[i].channel, int16_t(next++)) != 0) return -1;
  }
  return 0;
}

void Renumber(int16_t& channel, const Hashtable<int16_t, int16_t>& table) {
  const int16_t* renumbered = table.GetValuePointer(channel);
  if (renumbered != nullptr) channel = *renumbered;
}

// Renumbers the base fields of `message` and of every sub-Message, each Message once
// however often it is referenced.
void RenumberBases(Message& message, const Hashtable<int16_t, int16_t>& table,
                   Hashtable<const Message*, bool>& visited, uint32_t depth) {
  if (depth > Zeb9ConfigGenerator::kMaxConfigDepth) {
    (void)WriteLogLine(kLogError, "HSB allocation: configuration nested deeper than %u levels; "
                       "bases below are not renumbered\n", Zeb9ConfigGenerator::kMaxConfigDepth);
    return;
  }
  if (visited.ContainsKey(&message) || visited.PutValue(&message, true) != 0) return;
  for (const char* field : kBaseFields) {
    int32_t base = 0;
    if (message.ReadInt32(field, base) != 0 || base < INT16_MIN || base > INT16_MAX) continue;
    const int16_t* renumbered = table.GetValuePointer(int16_t(base));
    if (renumbered != nullptr) (void)message.OverwriteInt32(false, field, 0, *renumbered);  // present: cannot fail
  }
  MessageFieldIterator names = message.IterateFieldNames(kMessageTypeCode);
  while (const String* name = names.NextName()) {
    MessageRef sub;
    for (uint32_t i = 0; message.ReadMessage(*name, i, sub) == 0; ++i) {
      if (sub) RenumberBases(*sub, table, visited, depth + 1);
    }
  }
}

}  // namespace

void Zeb9ConfigGenerator::AllocateHSBChannels(Queue<IOPoint>& points, Message& config) {
  // Every change lowers an affinity or removes a group, so the loop ends.
  for (bool changed = true; changed;) {
    changed = MergeFirstSharingGroups(points);
    changed |= SpreadLowestAffinity<int16_t>(
        points, [](const IOPoint& p) { return p.linkChannel; }, [](const IOPoint& p) { return p.linkChannel < 0; });
    changed |= SpreadLowestAffinity<int32_t>(
        points, [](const IOPoint& p) { return p.channelGroupID; }, [](const IOPoint&) { return false; });
  }

  Hashtable<int16_t, int16_t> table;
  if (NumberChannels(points, table) != 0) return;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    IOPoint& p = points[i];
    Renumber(p.linkChannel, table);
    Renumber(p.expansionChannel, table);
    Renumber(p.linkXmitChannel, table);
  }
  Hashtable<const Message*, bool> visited;
  RenumberBases(config, table, visited, 0);

  if (table.GetNumItems() <= uint32_t(kLowHSBChannels)) return;
  bool lowShort = false;
  bool slowUsed = false;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    const IOPoint& p = points[i];
    if (p.linkChannel < kLowHSBChannels) continue;
    lowShort |= p.lowChannelAffinity == LowChannelAffinity::NeedsLow;
    slowUsed |= p.lowChannelAffinity == LowChannelAffinity::PreferLow;
  }
  if (lowShort) (void)WriteLogLine(kLogError, "Ran out of low HSB channels\n");
  if (slowUsed) (void)WriteLogLine(kLogWarning, "Slow HSB channels in use\n");
}

}  // namespace msgkit
