// Zeb9CueProjectSession.cpp — life cycle, pulses and the dispatch of tree changes to frame operations.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "cued/Zeb9IsolatesWatcher.h"
#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Node depths below the root: host 1, session 2, "svproj" 3, project 4, folder 5,
// object 6, object child 7, grandchild 8.
constexpr uint32_t kProjectDepth = 4;
constexpr uint32_t kFolderDepth = 5;
constexpr uint32_t kObjectDepth = 6;
constexpr uint32_t kChildDepth = 7;
constexpr uint32_t kGrandchildDepth = 8;

// A bit mask, not a bit number: it tests the third lowest bit of the permission value.
constexpr int32_t kPermissionEnabled = 4;
// Subcues of this type also have their name sent to the frame; see DispatchSubcueChange.
constexpr int32_t kDeckSubcueType = 3;

// A null name is simply no match, so the result of AncestorAtDepth can be passed in without a test
// of its own.
bool Is(const char* name, const char* expected) { return name != nullptr && strcmp(name, expected) == 0; }

// A missing name and a name that doesn't start with a number both give 0, so 0 doesn't prove that
// a node is numbered 0.
int32_t NumberOf(const char* name) { return name != nullptr ? atoi(name) : 0; }

// The number after a child name's first character ("I12" gives 12).
int32_t NumberAfterFirst(const char* name) { return name != nullptr && name[0] != '\0' ? atoi(name + 1) : 0; }

bool IsEnabled(const Message* payload) {
  return (Zeb9CueProjectSession::GetPermissionBits(payload) & kPermissionEnabled) != 0;
}

int32_t SubcueTypeOf(const Message* payload) {
  // The default of -1 keeps a missing payload or field from being taken for the deck type.
  int32_t type = -1;
  if (payload != nullptr) (void)payload->ReadInt32("sc_type", 0, type);
  return type;
}

// The data the frame gets for a subcue: its data while enabled, else an empty message
// of the same kind.
MessageRef FrameSubcueData(const MessageRef& data, bool enabled) {
  // Null data is returned as null. For a disabled subcue the result has the type code but no
  // fields, and callers should expect null if the pool can't supply a message.
  if (!data || enabled) return data;
  return ObtainMessageFromPool(data->what);
}

}  // namespace

Zeb9CueProjectSession::Zeb9CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow,
                                             uint32_t serverIdHigh, Message& preservedProject, Message& preservedLog,
                                             const String& projectName, uint32_t options)
    : CueProjectSession(sharedMemoryKey, serverIdLow, serverIdHigh, preservedProject, preservedLog, projectName,
                        options) {
  // The bottom entry collects every processor the project is delivered to.
  if (targetSets_.AppendItem(TargetDSPSet()) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

Zeb9CueProjectSession::~Zeb9CueProjectSession() = default;

uint64_t Zeb9CueProjectSession::CurrentTimeMicros() const { return CurrentRunTimeMicros(); }

IControlPointValueUpdateGateway& Zeb9CueProjectSession::MixerGateway() const {
  // A gateway set on this subscriber takes precedence over the default one. Subscriptions and
  // requests go through this method, so that they end up at the same gateway.
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  return gateway != nullptr ? *gateway : *GetDefaultControlPointValueUpdateGateway();
}

int32_t Zeb9CueProjectSession::OnAttachedToServer() {
  // The base class must be attached first. Any failure after that returns -1 as well, so the
  // caller sees one result for the whole sequence.
  if (CueProjectSession::OnAttachedToServer() != 0) return -1;
  isolatesFilter_ = AddressFilterRef(NewObject<IsolatesWatcher>(&MixerGateway()));
  if (!isolatesFilter_) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  // Frame ID 0-56,64-120: one identity per processor that can hold the project.
  IndexedBlockAddressSet frameIds;
  IndexRangeSet processors;
  // An address is described component by component, so the order of the appends matters: frame,
  // ID, then the processor numbers. The two number ranges leave out the IDs between them.
  Queue<IndexRangeSet>& components = frameIds.GetComponents();
  if (processors.AppendRange(IndexRange(0, kLastSignalProcessorId)) != 0 ||
      processors.AppendRange(IndexRange(64, kLastPlaybackUnitId)) != 0 ||
      components.AppendItem(IndexRangeSet(component::kFrame)) != 0 ||
      components.AppendItem(IndexRangeSet(component::kID)) != 0 || components.AppendItem(processors) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return MixerGateway().AddMixerSubscription(frameIds, this);
}

void Zeb9CueProjectSession::AboutToDetachFromServer() {
  // Must be set before the base class detaches. From here on IsDispatching is false, so nodes
  // removed during the teardown don't send deletions to the frame.
  detaching_ = true;
  // Without this session nothing holds the processors to the project any more.
  deliveredProcessors_.Clear();
  // Has to follow the clearing of the table, so that the confirmation is worked out without any
  // delivered processor.
  UpdateProjectConfirmed();
  CueProjectSession::AboutToDetachFromServer();
  // The watcher subscribed at the mixer gateway, which may outlive this session.
  isolatesFilter_.ReleaseItem();
}

void Zeb9CueProjectSession::ClearProjectDatabase() {
  // While this is above zero, the removal of each node is not passed to the frame; the header sent
  // at the end takes the place of those messages. It is a counter and not a flag so that bulk
  // operations can nest.
  ++bulkDepth_;
  CueProjectSession::ClearProjectDatabase();
  --bulkDepth_;
  deckFileUsers_.Clear();
  // During a detach the header is left out, as the frame should hear nothing more from this
  // session.
  if (!detaching_) SendProjectHeader();
}

bool Zeb9CueProjectSession::IsDispatching() const { return !detaching_ && bulkDepth_ == 0; }

// ---------------------------------------------------------------------------------------
// Pulses

uint64_t Zeb9CueProjectSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  uint64_t next = CueProjectSession::NextPulseTime(nowMicros, previousResultMicros);
  // Returning 0 asks for a pulse at once, since that time has already passed. This applies as long
  // as one of the two collections has something in it.
  if (!cuesToSummarise_.IsEmpty() || !deckSubcuesChanged_.IsEmpty()) return 0;
  // The earliest of the three times wins: 900 from the base class, 700 for verifying and 800 for
  // delivery give 700.
  if (nextVerifyTimeMicros_ < next) next = nextVerifyTimeMicros_;
  if (nextDeliveryTimeMicros_ < next) next = nextDeliveryTimeMicros_;
  return next;
}

void Zeb9CueProjectSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  CueProjectSession::OnPulse(nowMicros, scheduledMicros);
  // Runs on each pulse, whichever timer caused it, and before a delivery is started.
  SummariseCues();
  if (nowMicros >= nextDeliveryTimeMicros_) {
    // Cleared before the delivery, not after it, so that a new time set while delivering is kept.
    // The other order would overwrite it.
    nextDeliveryTimeMicros_ = kNeverMicros;
    DeliverPendingProjects();
  }
  // Unlike the delivery time, this one isn't reset here. If it stayed in the past, NextPulseTime
  // would keep asking for immediate pulses, so VerifyDeliveredProjects has to move it on.
  if (nowMicros >= nextVerifyTimeMicros_) VerifyDeliveredProjects(nowMicros);
}

// ---------------------------------------------------------------------------------------
// Change dispatch

void Zeb9CueProjectSession::NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload,
                                                         bool isBeingRemoved) {
  CueProjectSession::NotifySubscribersNodeChanged(node, oldPayload, isBeingRemoved);
  // The base class has already told the tree's subscribers at this point. Bulk operations and a
  // detach suppress only the messages to the frame.
  if (IsDispatching()) DispatchNodeChange(node, oldPayload, isBeingRemoved);
}

void Zeb9CueProjectSession::NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position,
                                                          const char* childName) {
  CueProjectSession::NotifySubscribersIndexChanged(node, op, position, childName);
  if (IsDispatching()) DispatchIndexChange(node, op, position, childName);
}

void Zeb9CueProjectSession::DispatchNodeChange(DataNode& node, const MessageRef& oldData, bool isBeingRemoved) {
  const uint32_t depth = node.GetDepth();
  // Only this session's own nodes count; the same path below another session must not reach the
  // frame.
  if (depth < kProjectDepth || !IsOwnNode(node) || !Is(node.AncestorAtDepth(3), "svproj")) return;
  const MessageRef& payload = node.GetPayload();
  // On removal the node still has its last payload, so data is set to null instead. The send
  // methods receive that null as the sign that the object is gone.
  const MessageRef data = isBeingRemoved ? MessageRef() : payload;
  if (depth == kProjectDepth) {
    // The boot script lies beside the projects, at the same depth, so it must be handled before
    // the project name is compared.
    if (node.GetNodeName() == "bootscript") UploadBootScript(payload);
    FlushFrameOutput();
    return;
  }
  // Other projects may be stored below the same parent; only the one this session is named after
  // is sent.
  if (!Is(node.AncestorAtDepth(kProjectDepth), GetProjectName().Cstr())) return;
  if (depth == kFolderDepth) {
    if (node.GetNodeName() == "config") SendConfigToMixer(node, data);
    FlushFrameOutput();
    return;
  }
  NodePlace place;
  // SendSubtree collects the same fields on its way down. A field added to NodePlace must be
  // filled in both places.
  place.folder = node.AncestorAtDepth(kFolderDepth);
  place.id = NumberOf(node.AncestorAtDepth(kObjectDepth));
  place.child = node.AncestorAtDepth(kChildDepth);
  place.grandchild = node.AncestorAtDepth(kGrandchildDepth);
  DispatchObjectChange(node, place, oldData, isBeingRemoved);
}

void Zeb9CueProjectSession::DispatchObjectChange(DataNode& node, const NodePlace& place, const MessageRef& oldData,
                                                 bool isBeingRemoved) {
  const uint32_t depth = node.GetDepth();
  const MessageRef& payload = node.GetPayload();
  const MessageRef data = isBeingRemoved ? MessageRef() : payload;
  const char* folder = place.folder;
  const int32_t id = place.id;
  const char* name = node.GetNodeName().Cstr();
  // Without old data the object counts as new, and its creation is sent before its contents.
  // SendSubtree passes null on purpose, so a full resend creates each object again.
  const bool isNew = !oldData;
  bool renumber = false;
  if (Is(folder, "traj")) {
    if (depth == kObjectDepth) {
      if (isNew) SendTrajectoryCreated(id, payload);
      SendTrajectoryChanged(id, data);
      renumber = true;
    } else if (depth == kChildDepth && data) {
      // Search from the end: new trajectory nodes are appended.
      const DataNode* trajectory = node.GetParent();
      const DataNode::IndexQueue* index = trajectory != nullptr ? trajectory->GetIndex() : nullptr;
      // The position in the index is sent along with the node's number: "I4" as second item of the
      // index goes out as number 4, position 1. A node that isn't in the index yet is not sent
      // here; DispatchObjectIndexChange sends it when it is inserted.
      for (uint32_t i = index != nullptr ? index->GetNumItems() : 0; i > 0; --i) {
        if ((*index)[i - 1] == node.GetNodeName()) {
          SendTrajectoryNode(id, NumberAfterFirst(name), static_cast<int32_t>(i - 1), data);
          break;
        }
      }
    }
  } else if (Is(folder, "maps")) {
    // Maps go deeper than the other folders: sets and nodes are at depth 8, and the links of a
    // node one level below it. For a link, place.grandchild is the node's number and the name is
    // the link's own.
    const char* sub = place.child;
    if (depth == kObjectDepth) {
      if (isNew) SendPanoscapeMapCreated(id, payload);
      SendPanoscapeMapChanged(id, data);
      renumber = true;
    } else if (depth == kGrandchildDepth && Is(sub, "sets")) {
      SendPanoscapeTrisetChanged(id, NumberOf(name), data);
    } else if (depth == kGrandchildDepth && Is(sub, "nodes")) {
      if (isNew) SendPanoscapeNodeCreated(id, NumberOf(name), payload);
      SendPanoscapeNodeChanged(id, NumberOf(name), data);
    } else if (depth == kGrandchildDepth + 1 && Is(sub, "nodes")) {
      SendPanoscapeLinkChanged(id, NumberOf(place.grandchild), NumberOf(name), data);
    }
  } else if (Is(folder, "cuelists")) {
    if (depth == kObjectDepth) {
      if (isNew) SendCueListCreated(id, payload);
      SendCueListChanged(id, data);
      renumber = true;
    } else if (depth == kChildDepth && name[0] == 'I') {
      // Children whose names don't start with 'I' are no list entries and are ignored. "I12" is
      // sent as entry 12.
      SendCueListEntryChanged(id, NumberAfterFirst(name), data);
    }
  } else if (Is(folder, "cues")) {
    if (depth == kObjectDepth) {
      if (isNew) SendCueCreated(id, payload);
      SendCueChanged(id, data);
      renumber = true;
    } else if (depth == kChildDepth) {
      SendCueEntryChanged(id, NumberOf(name), data);
    }
  } else if (Is(folder, "subcues")) {
    if (depth == kObjectDepth || (depth == kChildDepth && node.GetNodeName() == "scd")) {
      DispatchSubcueChange(node, id, data, oldData, isBeingRemoved);
      renumber = depth == kChildDepth;
    }
  } else if (Is(folder, "sfiles") && GetCurrentTargets().IsMember(kFrameSimulatorDeviceId)) {
    // The frame engine simulator runs here and reads the support files from disk.
    if (depth == kObjectDepth) {
      // The mirror under the old name has to go first; otherwise a renamed file would leave its
      // former copy on disk.
      if (!isBeingRemoved) RemoveRenamedMirror(oldData, node);
      MirrorSupportFile(node, isBeingRemoved);
    } else if (depth == kChildDepth && node.GetParent() != nullptr) {
      // A change in a child means that the file's contents changed, so the mirror is handled
      // through the parent, which stands for the file.
      MirrorSupportFile(*node.GetParent(), isBeingRemoved);
    }
  }
  // Answers to signature questions about the project as it was are now stale.
  if (renumber) RenumberUnverifiedProcessors();
  // Writes out what this change has queued right away, even if nothing was sent for it.
  FlushFrameOutput();
}

void Zeb9CueProjectSession::DispatchSubcueChange(DataNode& node, int32_t id, const MessageRef& data,
                                                 const MessageRef& oldData, bool isBeingRemoved) {
  if (node.GetDepth() == kObjectDepth) {
    if (isBeingRemoved) {
      // A null message withdraws the name. The type comes from the old data because the new data
      // is null on removal.
      if (SubcueTypeOf(oldData.GetItem()) == kDeckSubcueType) SendSubcueName(id, MessageRef());
      return;
    }
    if (!data) return;
    if (SubcueTypeOf(data.GetItem()) == kDeckSubcueType) SendSubcueName(id, data);
    const DataNode* scd = node.FindChild(String("scd"));
    const bool enabled = IsEnabled(data.GetItem());
    // The stored data is sent again only if the enabled bit has flipped: enabling sends the real
    // data, disabling the empty message. If the data node doesn't exist yet, its own arrival
    // triggers the sending.
    if (scd != nullptr && scd->GetPayload() && enabled != IsEnabled(oldData.GetItem())) {
      const MessageRef sent = FrameSubcueData(scd->GetPayload(), enabled);
      if (sent) SendSubcueData(id, sent);
    }
    return;
  }
  // The data node: what the frame gets follows the parent's enabled bit.
  const DataNode* subcue = node.GetParent();
  // A data node without a parent counts as enabled, so its data is sent unchanged.
  const bool enabled = subcue == nullptr || IsEnabled(subcue->GetPayload().GetItem());
  SendSubcueData(id, isBeingRemoved ? MessageRef() : FrameSubcueData(data, enabled));
  if (!isBeingRemoved) AutoCompressNode(node);
}

void Zeb9CueProjectSession::DispatchIndexChange(DataNode& node, char op, uint32_t position, const char* key) {
  // Only the objects themselves have an index that matters to the frame, so other depths are
  // dropped here. SendSubtree relies on this and calls it for any indexed node.
  if (node.GetDepth() != kObjectDepth || !IsOwnNode(node) || !Is(node.AncestorAtDepth(3), "svproj") ||
      !Is(node.AncestorAtDepth(kProjectDepth), GetProjectName().Cstr())) {
    return;
  }
  DispatchObjectIndexChange(node, node.AncestorAtDepth(kFolderDepth), op, position, key);
}

void Zeb9CueProjectSession::DispatchObjectIndexChange(DataNode& node, const char* folder, char op, uint32_t position,
                                                      const char* key) {
  const bool isTrajectory = Is(folder, "traj");
  if (!isTrajectory && !Is(folder, "cuelists")) return;
  MessageRef child;
  // The child stays null for a removal or if the key isn't found. Removing "I3" from position 2
  // thus passes number 3, position 2 and null.
  if (op != 'r' && key != nullptr) {
    const DataNode* found = node.FindChild(String(key));
    if (found != nullptr) child = found->GetPayload();
  }
  const int32_t id = NumberOf(node.GetNodeName().Cstr());
  const int32_t number = NumberAfterFirst(key);
  const int32_t at = static_cast<int32_t>(position);
  if (isTrajectory) {
    if (op == 'c') {
      SendTrajectoryCleared(id);
    } else {
      // The operation itself isn't passed on for trajectories, so the null child is what marks a
      // removal. Cue lists get the operation code, including 'c', which is why they need no
      // separate clear.
      SendTrajectoryIndexChanged(id, number, at, child);
    }
  } else {
    SendCueListIndexChanged(id, number, op, at, child);
  }
}

bool Zeb9CueProjectSession::IsDeliveredProject(const DataNode& node) const {
  return node.GetDepth() == kProjectDepth && IsOwnNode(node) && Is(node.AncestorAtDepth(3), "svproj") &&
         Is(node.GetNodeName().Cstr(), GetProjectName().Cstr());
}

// Sends a node before its children, so that objects exist before their parts arrive. The place is
// passed by value: each branch fills in its own copy, and siblings don't see each other's names or
// numbers.
void Zeb9CueProjectSession::SendSubtree(DataNode& node, NodePlace place) {
  const uint32_t depth = node.GetDepth();
  const char* name = node.GetNodeName().Cstr();
  if (depth == kFolderDepth) place.folder = name;
  if (depth == kObjectDepth) place.id = NumberOf(name);
  if (depth == kChildDepth) place.child = name;
  if (depth == kGrandchildDepth) place.grandchild = name;
  // Below the project's folders the place checks were made once, at the project node.
  const bool placed = place.inProject && depth >= kObjectDepth;
  if (placed) {
    // Skips the checks for ownership and project name on each node. This holds only if inProject
    // was set for a node of the delivered project.
    DispatchObjectChange(node, place, MessageRef(), false);
  } else {
    DispatchNodeChange(node, MessageRef(), false);
  }
  if (const DataNode::IndexQueue* index = node.GetIndex()) {
    // The index is replayed as insertions from the front, so each position is valid when it is
    // sent: three entries go out at 0, 1 and 2.
    for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
      if (!placed) {
        DispatchIndexChange(node, 'i', i, (*index)[i].Cstr());
      } else if (depth == kObjectDepth) {
        DispatchObjectIndexChange(node, place.folder, 'i', i, (*index)[i].Cstr());
      }
    }
  }
  DataNode::ChildTable::Iterator it = node.GetChildIterator();
  for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    if (*child) SendSubtree(**child, place);
  }
}

void Zeb9CueProjectSession::SendConfigToMixer(DataNode& node, const MessageRef& data) {
  // The mixer gets the inflated form, and nothing at all on removal or while sending is switched
  // off. The node is compressed in either case.
  if (data && sendConfigToMixer_) {
    const MessageRef inflated = DecompressMessage(data);
    if (inflated) (void)MixerGateway().SendMessageToServer(inflated, nullptr);  // the mixer reports its own failures
  }
  AutoCompressNode(node);
}

void Zeb9CueProjectSession::RenumberUnverifiedProcessors() {
  // Nothing is added or removed during the walk: no need to register the iterator.
  DspTable::Iterator it = unverifiedProcessors_.MakeIterator(kHashtableIteratorNoRegister);
  // Each processor gets a number of its own: starting from 10, three processors receive 10, 11 and
  // 12, and the next delivery starts at 13. A reply with an earlier number can then be told apart.
  for (uint32_t* sequence = it.NextValue(); sequence != nullptr; sequence = it.NextValue()) {
    *sequence = deliverySequence_++;
  }
}

void Zeb9CueProjectSession::FlushFrameOutput() {
  // Without a gateway there is nowhere to write, so the call does nothing. The largest 32-bit
  // value serves as byte limit, which in practice means the whole queue.
  const AbstractMessageIOGatewayRef& gateway = AbstractReflectSession::GetGateway();
  // A failed write puts the gateway in error; the server loop ends the session then.
  if (gateway) (void)gateway->WriteQueuedMessages(~uint32_t{0});
}

}  // namespace msgkit
