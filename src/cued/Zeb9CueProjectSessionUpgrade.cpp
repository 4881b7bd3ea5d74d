// Zeb9CueProjectSessionUpgrade.cpp — projects of older file formats brought up to date as they load.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvChannelSet.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

namespace msgkit {

namespace {

// Oldest formats each step applies to. The format is compared unsigned, so -1 (no load
// running) matches none.
constexpr uint32_t kTemplateContextFormat = 8;
// The step constants are the newest format a step still handles, since they are tested with <=. A
// format 3 project gets the bus sets and the page group set but no scales subcues; a format 2
// project gets all three.
constexpr uint32_t kAnalogScalesFormat = 2;
constexpr uint32_t kPanoscapeBusSetsFormat = 3;
constexpr uint32_t kPageGroupSetFormat = 4;

// Indexed by "stp" plus one, and shared by the tables in UpgradeAnalogScales, so this order must
// stay as the file format counts: -1 input, 0 output, 1 aux.
constexpr int16_t kScaleKinds[] = {component::kInput, component::kOutput, component::kAux};

// Attenuation steps 0..2; other steps keep the middle one (16 dB).
float AttenuationOfStep(int32_t step) {
  if (step == 0) return 6.0f;
  if (step == 2) return 26.0f;
  return 16.0f;
}

// Walks message array `field` of `parent`, calling `each` for every element.
template <class F>
void ForEachMessage(const Message& parent, const char* field, F each) {
  MessageRef child;
  // The first index that cannot be read ends the walk. A null element is passed over without
  // ending it.
  for (uint32_t i = 0; parent.ReadMessage(field, i, child) == 0; ++i) {
    if (child) each(*child);
  }
}

// Address → value tables of one channel kind, in first-seen order.
struct ScaleTable {
  // The two lists are parallel: value i belongs to address i. Put keeps them equally long, which
  // MergeValues relies on when it is handed both.
  ListAddressSet addresses;
  ListValueSet values;

  // Finds the address by a linear search, so each address occurs once and keeps the place where it
  // was first seen.
  void Put(const ControlPointAddress& address, float value) {
    Queue<ControlPointAddress>& a = addresses.GetAddresses();
    for (uint32_t i = 0; i < a.GetNumItems(); ++i) {
      if (a[i] == address) {
        values.GetValues()[i] = ControlPointValue(value);  // a later channel replaces the value
        return;
      }
    }
    if (a.AppendItem(address) != 0) return;
    // Takes the address back when its value could not be added. Otherwise every later value would
    // sit one place before its address.
    if (values.GetValues().AppendItem(ControlPointValue(value)) != 0) (void)a.DropTailItem();
  }
};

}  // namespace

void Zeb9CueProjectSession::ProjectLoadStarting() {
  CueProjectSession::ProjectLoadStarting();
  // Externals subcues of old projects are regenerated through their templates on load.
  if (static_cast<uint32_t>(GetLoadingFormat()) <= kTemplateContextFormat && !templateContextEntered_) {
    // The flag lets the engine be taken only once until ProjectLoadFinished gives it back, even if
    // loading starts twice in between.
    AcquireScriptEngine();
    templateContextEntered_ = true;
  }
}

// Runs the upgrade steps after the base class has finished its own part. Each step is tested on
// its own, so an old project passes through several of them in one load.
void Zeb9CueProjectSession::ProjectLoadFinished() {
  CueProjectSession::ProjectLoadFinished();
  const uint32_t format = static_cast<uint32_t>(GetLoadingFormat());
  if (format <= kAnalogScalesFormat) UpgradeAnalogScales();
  if (format <= kPanoscapeBusSetsFormat) {
    const ControlPointAddress buses(component::kPanoscape, component::kBus);
    CreateChannelSet("No Panoscape Buses", buses, "None");
    CreateChannelSet("All Panoscape Buses", buses, "*");
  }
  if (format <= kPageGroupSetFormat) CreateChannelSet("All Page Groups", ControlPointAddress(component::kPageGroup), "1-128");
  // Tests the flag and not the format, so a release happens exactly when ProjectLoadStarting took
  // the engine. It comes after the upgrade steps, which therefore still run with the engine held.
  if (templateContextEntered_) {
    templateContextEntered_ = false;
    ReleaseScriptEngine();
  }
}

// Gathers the attenuation of each analog channel from the stored configuration, going down through
// frame, state, slot, card, row and channel. It then stores one subcue per channel kind. Any
// failure is silent: it skips that kind and leaves the project otherwise loaded.
void Zeb9CueProjectSession::UpgradeAnalogScales() {
  const DataNode* configNode = FindNodeByPath(ProjectPath() + "/config");
  const MessageRef config = configNode != nullptr ? DecompressMessage(configNode->GetPayload()) : MessageRef();
  if (!config) return;
  ScaleTable tables[3];
  ForEachMessage(*config, "frame", [&](const Message& frame) {
    bool enabled = false;
    MessageRef state;
    // A frame without an "enabled" field counts as disabled. The return leaves only the lambda, so
    // the walk goes on with the next frame.
    if (frame.ReadBool("enabled", 0, enabled) != 0 || !enabled || frame.ReadMessage("state", 0, state) != 0 || !state) {
      return;
    }
    ForEachMessage(*state, "slot", [&](const Message& slot) {
      MessageRef card;
      if (slot.ReadMessage("card", 0, card) != 0 || !card) return;
      ForEachMessage(*card, "row", [&](const Message& row) {
        ForEachMessage(row, "channel", [&](const Message& channel) {
          int32_t index = -1;
          int32_t step = 0;
          // A channel needs both an index and a step; one lacking either adds nothing, rather than
          // a scale at a default value.
          if (channel.ReadInt32("cdx", 0, index) != 0 || index < 0 || channel.ReadInt32("atn", 0, step) != 0) return;
          int32_t kind = -1;  // no "stp": an input
          (void)channel.ReadInt32("stp", 0, kind);
          // Shifts and clamps "stp" into 0 to 2, so a stray value cannot index past the tables: -1
          // gives 0, 1 gives 2, and 5 also gives 2.
          kind = kind + 1 < 0 ? 0 : (kind + 1 > 2 ? 2 : kind + 1);
          // A channel with "stp" 0, "cdx" 4 and "atn" 2 puts 26 at Analog, Output, Scale, 4. If
          // another enabled frame has the same kind and index, the one walked last wins.
          tables[kind].Put(ControlPointAddress(component::kAnalog, kScaleKinds[kind], component::kScale,
                                               static_cast<int16_t>(index)),
                           AttenuationOfStep(step));
        });
      });
    });
  });
  for (uint32_t k = 0; k < 3; ++k) {
    // A kind with no channels gets no subcue, so the project is not given an empty one.
    if (tables[k].addresses.GetSize() == 0) continue;
    // The frame's own names, whatever translator the process installed.
    const String kindText(Zeb9AddressProtocolTranslator::NameOf(kScaleKinds[k]));
    const String name = String("Default ") + kindText + " Analog Scales";
    MixerParameterSubcueData data;
    if (data.MergeValues(tables[k].addresses, tables[k].values, true, nullptr, nullptr) != 0) continue;
    OrvSubcueHeader header;
    header.SetName(name);
    header.SetComment(String("Auto-created by project file format upgrade routine -- you can add this to your startup cue"));
    header.SetSubcueType(0);
    header.SetTypeText(kindText + " Scales");
    MessageRef headerMessage = ObtainMessageFromPool(0);
    MessageRef dataMessage = ObtainMessageFromPool(0);
    if (!headerMessage || !dataMessage || header.SaveToMessage(*headerMessage) != 0 ||
        data.SaveToMessage(*dataMessage) != 0) {
      continue;
    }
    // Set before compressing, because the deflated message is made from this one.
    dataMessage->what = 0;
    const MessageRef deflated = CompressMessage(dataMessage, 6, true);
    if (!deflated) continue;
    // The header must be stored first: its new id names the node under which the data is then
    // stored as "scd". Only the data is compressed.
    const int32_t id = MakeAutoName(ProjectPath() + "/subcues/", headerMessage, false, nullptr, nullptr);
    if (id < 0 ||
        StoreDataNode(ProjectPath() + "/subcues/" + String(std::to_string(id).c_str()) + "/scd", deflated, true, true,
                      false, false, nullptr) != 0) {
      continue;
    }
    (void)WriteLogLine(kLogInfo, "Auto-created subcue #%li: \"%s\" from legacy configuration analog scale data.\n",
                       static_cast<long>(id), EscapeLogText(name).Cstr());
  }
}

// Adds one channel set under "csets" with an automatically chosen id. It does not look for a set
// of the same name, so the format test in the caller is what keeps later loads from adding it
// again.
void Zeb9CueProjectSession::CreateChannelSet(const char* name, const ControlPointAddress& category,
                                             const char* ranges) {
  OrvChannelSet set;
  set.SetName(String(name));
  set.SetIndexType(category);
  // Parsed before anything is stored, so a range text that cannot be read leaves no node behind.
  if (set.GetDefaultIndices().SetFromString(String(ranges), true) != 0) return;
  // Built in: neither editable nor deletable.
  set.ClearPermissionBit(1);
  set.ClearPermissionBit(3);
  // The permission bits have to be cleared by now, as this message is what gets stored.
  MessageRef message = ObtainMessageFromPool(0);
  if (!message || set.SaveToMessage(*message) != 0) return;
  if (MakeAutoName(ProjectPath() + "/csets/", message, false, nullptr, nullptr) < 0) return;
  (void)WriteLogLine(kLogInfo, "Auto-created the \"%s\" Channel Set.\n", name);
}

}  // namespace msgkit
