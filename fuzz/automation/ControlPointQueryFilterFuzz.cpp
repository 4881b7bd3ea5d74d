// ControlPointQueryFilterFuzz.cpp — outside bytes as a control-point filter archive or an automation reply: restore, judge a project tree, dispatch.
#include "support/FuzzSetup.h"

#include "automation/AutomationQueryFilterFactory.h"
#include "automation/ControlPointQueryFilter.h"
#include "automation/IAutomationSubscriber.h"
#include "automation/NetworkAutomationUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/regex/QueryFilterFactory.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using msgkit::DataNode;
using msgkit::DataNodeRef;
using msgkit::MessageRef;
using msgkit::String;

MessageRef Payload(uint32_t what) { return msgkit::ObtainMessageFromPool(what); }

// The returned pointer is borrowed: the parent holds the child after adoption, so it stays valid
// as long as the tree does. A null payload becomes an empty Message.
DataNode* Add(DataNode* parent, const char* name, const MessageRef& payload) {
  DataNodeRef child = msgkit::ObtainDataNode(String(name), payload ? payload : Payload(0));
  if (!child || parent->AdoptChild(child, nullptr, nullptr) != 0) abort();
  return child.GetItem();
}

MessageRef WithId(uint32_t what, const char* field, int32_t id) {
  MessageRef m = Payload(what);
  (void)m->AppendInt32(field, id);
  return m;
}

// A small project: subcue 1 with mixer settings, subcue 2 without data, cue 3 listing
// both and itself, a cue-list entry playing cue 3.
struct Project {
  Project() {
    root = msgkit::ObtainDataNode(String(""), Payload(0));
    DataNode* project = Add(Add(root.GetItem(), "svproj", MessageRef()), "default", MessageRef());
    DataNode* subcues = Add(project, "subcues", MessageRef());
    DataNode* cues = Add(project, "cues", MessageRef());
    // nodes collects the nodes each filter is judged on; the containers and the "scd" data node
    // are left out and are reached only through the tree.
    nodes.push_back(Add(subcues, "1", Payload(msgkit::MakeTypeCode("dboe"))));
    MessageRef data = Payload(msgkit::MakeTypeCode("dbon"));
    MessageRef entry = Payload(msgkit::MakeTypeCode("csi5"));
    const uint8_t pattern[] = {3, 0, 0, 0, 4, 0, 0, 0, 0x8E, 0xFF, 0x8E, 0xFF, 4, 0, 0, 0, 4, 0, 4, 0,
                               4, 0, 0, 0, 0xA2, 0xFF, 0xA2, 0xFF};  // Input 5 Level
    (void)entry->AppendTypedData("cpas", pattern, sizeof(pattern), msgkit::kRawTypeCode, false);
    (void)data->AppendMessage("mpsd_ae", entry);
    (void)Add(nodes.back(), "scd", data);
    nodes.push_back(Add(subcues, "2", Payload(msgkit::MakeTypeCode("dboe"))));
    DataNode* cue = Add(cues, "3", Payload(msgkit::MakeTypeCode("dbod")));
    nodes.push_back(cue);
    nodes.push_back(Add(cue, "I0", WithId(msgkit::MakeTypeCode("dbof"), "se_scid", 2)));
    nodes.push_back(Add(cue, "I1", WithId(msgkit::MakeTypeCode("dbof"), "se_scid", 1)));
    // Closes a loop, cue 3 inside cue 3, so a filter that follows cue references has to stop by
    // itself.
    nodes.push_back(Add(cue, "I2", WithId(msgkit::MakeTypeCode("dboc"), "ce_cueid", 3)));
    nodes.push_back(Add(project, "entry", WithId(msgkit::MakeTypeCode("dboc"), "ce_cueid", 3)));
  }
  // Keeps the whole tree alive; the raw pointers in nodes dangle once it is released.
  DataNodeRef root;
  std::vector<DataNode*> nodes;
};

// Leaves the gateway from inside some notifications, as a closing view would.
class Subscriber : public msgkit::IAutomationSubscriber {
 public:
  explicit Subscriber(msgkit::IAutomationUpdateGateway* gateway) : IAutomationSubscriber(gateway) {}
  void NodeDataUpdated(const String& path, const MessageRef&) override { MaybeLeave(path.Length()); }
  // The cast keeps the remainder defined for negative positions: -1 becomes 4294967295, which
  // leaves 3 when divided by 7, so the subscriber leaves.
  void IndexEntryInserted(const String&, int32_t position, const String&) override { MaybeLeave(uint32_t(position)); }
  void NodeTreeReceived(const String&, const MessageRef& tree) override {
    if (!tree) abort();
  }

 private:
  void MaybeLeave(uint32_t n) {
    // The choice depends only on the input, so a failing input replays the same way. Path lengths
    // 3, 10 and 17 leave, for example. Leaving here changes the gateway's subscribers while it is
    // still notifying them.
    if (n % 7 == 3) SetGateway(nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Has to come before the first input, which restores its filter through the installed factory.
  if (msgkit::InstallAutomationQueryFilterFactory() != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB limit also keeps the narrowing of size to 32 bits below lossless.
  if (size > (1u << 20)) return 0;
  MessageRef message = Payload(0);
  if (!message || message->Unflatten(data, uint32_t(size)) != 0) return 0;

  // As a reply on both kinds of connection.
  for (const bool plain : {false, true}) {
    // The two flags are always opposites. Each turn has its own gateway and subscriber, so one
    // that left in the first turn does not affect the second, and the subscriber is destroyed
    // before the gateway it points to.
    msgkit::NetworkAutomationUpdateGateway gateway(plain, !plain, nullptr, 1);
    Subscriber subscriber(&gateway);
    // The same id, 1, opens the batch, carries the message and closes the batch.
    gateway.BeginIncomingBatch(1);
    (void)gateway.NetworkMessageReceived(message, 1);
    gateway.EndIncomingBatch(1);
  }

  // As a filter archive, judged over the project twice (the second pass from the cache).
  msgkit::QueryFilterRef filter = msgkit::CurrentQueryFilterFactory()->FilterFromMessage(*message);
  // Input that is no filter archive ends here, having already been tried as a reply.
  if (!filter) return 0;
  // Built at the first accepted filter and shared by all later inputs; the static pointer keeps it
  // reachable, so a leak check does not report it.
  static Project* project = new Project();
  for (int pass = 0; pass < 2; ++pass) {
    // Seven nodes in two passes make 14 calls. Results are ignored, since any verdict is
    // acceptable for an arbitrary filter.
    for (DataNode* node : project->nodes) (void)filter->TestMessage(*node->GetPayload(), node);
  }
  (void)filter->TestMessage(*message, nullptr);
  msgkit::Message stored;
  // A filter may refuse to be stored; only one that stored successfully is held to the restore
  // check.
  if (filter->StoreIntoMessage(stored) != 0) return 0;
  msgkit::QueryFilterRef again = msgkit::CurrentQueryFilterFactory()->FilterFromMessage(stored);
  if (!again) abort();  // what a restored filter stores must restore
  return 0;
}
