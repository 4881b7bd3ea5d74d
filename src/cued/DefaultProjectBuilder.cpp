// DefaultProjectBuilder.cpp — the factory-default project: index sets, subcue types with their control-point sets, map, trajectory and cue list.
#include "cued/DefaultProjectBuilder.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "cued/CueServer.h"
#include "db/OrvChannelSet.h"
#include "db/OrvCueList.h"
#include "db/OrvPanoscape.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "db/OrvTrajectory.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kDpDefaultProjectName = "default";
constexpr int32_t kDpNoSet = -1;
// Default objects may be neither edited (bit 1) nor deleted (bit 3).
constexpr int32_t kDpEditPermissionBit = 1;
constexpr int32_t kDpEnablePermissionBit = 2;
constexpr int32_t kDpDeletePermissionBit = 3;

// Index sets in creation order: id 20 is unused, 25 and 26 come early.
struct IndexSetRow {
  int32_t id;
  const char* category;
  const char* name;
  const char* defaultIndices;
};
constexpr IndexSetRow kDpIndexSets[] = {
    {0, "Input", "All Channels", "*"},
    {1, "Output", "All Channels", "*"},
    {2, "Aux", "All Channels", "*"},
    {26, "Automation", "No Cue List Players", "None"},
    {25, "Automation", "All Cue List Players", "*"},
    {3, "VGroup", "All VGroups", "*"},
    {4, "Bus", "All Buses", "*"},
    {5, "Assign", "All Assigns", "*"},
    {6, "Input EQ", "All Bands", "*"},
    {7, "Output EQ", "All Bands", "*"},
    {8, "Aux EQ", "All Bands", "*"},
    {9, "Input Dynamics", "All Bands", "*"},
    {10, "Output Dynamics", "All Bands", "*"},
    {11, "Aux, Dynamics", "All Bands", "*"},
    {12, "Ambra", "All Ambra", "*"},
    {13, "Ambra EarlyReflection", "All Ambra EarlyReflections", "*"},
    {14, "Ambra Reverb", "All Ambra Reverb Subtypes", "*"},
    {15, "VGroup Index", "All VGroup Indices", "*"},
    {16, "Reelix", "First Reelix Device", "1"},
    {17, "Reelix", "All Reelix Devices", "*"},
    {18, "Reelix Deck", "First Reelix Deck", "1"},
    {19, "Reelix Deck", "All Reelix Decks", "*"},
    {21, "Panoscape Bus", "No Panoscape Buses", "None"},
    {22, "Panoscape Bus", "All Panoscape Buses", "*"},
    {23, "PageGroup", "All Page Groups", "1-128"},
    {24, "Script", "All Scripts", "*"},
};

// The single subcue types that follow a group, in creation order.
struct SubcueTypeRow {
  const char* name;
  const char* pattern;
  const char* category;
  int32_t sets[3];
};
constexpr SubcueTypeRow kDpMatrixLevels = {"Matrix Levels", "Bus Output Level * *", "bus/matrix", {4, 1, kDpNoSet}};
constexpr SubcueTypeRow kDpSystemTypes[] = {
    {"System Level", "(System Level)", "system", {kDpNoSet, kDpNoSet, kDpNoSet}},
    {"System Mute", "(System Mute) (System Aux Mute)", "system", {kDpNoSet, kDpNoSet, kDpNoSet}},
};
constexpr SubcueTypeRow kDpLaterTypes[] = {
    {"Input Trims", "(Input Trim *)", "trim", {0, kDpNoSet, kDpNoSet}},
    {"Bus Trims", "(Bus Trim *)", "trim", {4, kDpNoSet, kDpNoSet}},
    {"Aux Trims", "(Aux Trim *)", "trim", {2, kDpNoSet, kDpNoSet}},
    {"Output Trims", "(Output Trim *)", "trim", {1, kDpNoSet, kDpNoSet}},
    {"VGroup Trims", "(VGroup Trim *)", "trim", {3, kDpNoSet, kDpNoSet}},
    {"System Trim", "(System Trim)", "trim", {kDpNoSet, kDpNoSet, kDpNoSet}},
    {"Ambra Inputs",
     "(Ambra Channel Attenuation * *) (Ambra Channel Input * *) (Ambra Channel Mute * *) (Ambra Channel VGroup * * "
     "1-2)",
     "system",
     {12, 13, kDpNoSet}},
    {"Ambra Processing",
     "(Ambra Label *) (Ambra Type *) (Ambra EarlyReflection Frequency *) (Ambra EarlyReflection Input Config *) "
     "(Ambra EarlyReflection Output Config *) (Ambra EarlyReflection Attenuation *) (Ambra Channel EarlyReflection "
     "Delay * *) (Ambra Channel EarlyReflection Level * *) (Ambra Reverb Duration *) (Ambra Reverb Input Config *) "
     "(Ambra Reverb Level *) (Ambra Reverb DeltaMax * *) (Ambra Reverb ShapeFactor * *) (Ambra Reverb Channel Count "
     "*) (Ambra Reverb Damping Type * 2) (Ambra Reverb Damping Frequency * 1-2) (Ambra Reverb Damping Level * 1-2)",
     "system",
     {12, 13, 14}},
    {"Input Patch", "(Input Patch *)", "trim", {0, kDpNoSet, kDpNoSet}},
    {"Panoscape Trajectory",
     "(Bus Trajectory Enable *) (Bus Trajectory Scale X *) (Bus Trajectory Scale Y *) (Set Bus Trajectory "
     "Repetitions *) (Bus Trajectory Rate *) (Bus Trajectory Rotation *) (Set Bus Trajectory PositionPercent *) (Bus "
     "Trajectory Pan *) (Bus Trajectory Offset X *) (Bus Trajectory Offset Y *) (Bus Trajectory Level *) (Bus "
     "Trajectory ID *) (Bus Trajectory Divergence *) (Bus Panoscape A *) (Bus Panoscape B *)",
     "bus/matrix",
     {21, kDpNoSet, kDpNoSet}},
    {"Panoscape Position", "(Bus Position *) (Bus Panoscape A *) (Bus Panoscape B *)", "bus/matrix",
     {21, kDpNoSet, kDpNoSet}},
    {"Reelix Deck", "(Reelix Deck Media * *)", "system", {16, 18, kDpNoSet}},
    {"Python Script", "(Script Command *) (Script Status *) (Script Label *)", "system", {24, kDpNoSet, kDpNoSet}},
    {"Cue List Player", "(Automation Active CueList ID *) (Automation Next CueEntry Index *)", "system",
     {26, kDpNoSet, kDpNoSet}},
};

constexpr const char* kDpEQParameters[] = {"Type", "Level", "Frequency", "Q"};
constexpr const char* kDpDynamicsParameters[] = {"BandEnable", "Type",  "Threshold", "AttackTime",   "Hold",
                                               "ReleaseTime", "Ratio", "Level",     "Link Channel", "Link Enable"};

String MakePatternClause(const String& category, const char* group, const char* parameter) {
  return String("(") + category + " " + group + " " + parameter + " * *) ";
}

template <size_t N>
String MakeGroupPattern(const String& category, const char* group, const char* const (&parameters)[N]) {
  String pattern;
  for (const char* parameter : parameters) (void)pattern.AppendString(MakePatternClause(category, group, parameter));
  return pattern.TrimmedCopy();
}

// "%1" replaced by `category` in `text`.
String Fill(const char* text, const String& category) {
  String out(text);
  (void)out.ReplaceOccurrences("%1", category);  // -1 only out of memory
  return out;
}

// The sets of a pattern text: each "(…)" group is one set; text without groups is one.
int32_t ParsePattern(const String& pattern, OrvParameterSet& out) {
  Queue<IndexedBlockAddressSet>& contents = out.GetContents();
  const char* text = pattern.Cstr();
  const char* open = strchr(text, '(');
  if (open == nullptr) {
    IndexedBlockAddressSet set;
    if (set.SetFromString(pattern.TrimmedCopy(), true) != 0) return -1;
    return contents.AppendItem(set);
  }
  while (open != nullptr) {
    const char* close = strchr(open + 1, ')');
    if (close == nullptr) return -1;
    IndexedBlockAddressSet set;
    if (set.SetFromString(String(open + 1, static_cast<uint32_t>(close - open - 1)).TrimmedCopy(), true) != 0 ||
        contents.AppendItem(set) != 0) {
      return -1;
    }
    open = strchr(close + 1, '(');
  }
  return 0;
}

}  // namespace

String MakeEQPattern(const String& category) { return MakeGroupPattern(category, "EQ", kDpEQParameters); }

String MakeDynamicsPattern(const String& category) {
  return MakeGroupPattern(category, "Dynamics", kDpDynamicsParameters);
}

SetupDefaultProjectSession::SetupDefaultProjectSession(uint64_t serverId, Message& project, Message& log)
    : CueProjectSession(String(), static_cast<uint32_t>(serverId), static_cast<uint32_t>(serverId >> 32), project, log,
                        String(kDpDefaultProjectName), kDefaultProjectBuilderOptions) {}

int32_t SetupDefaultProjectSession::OnAttachedToServer() {
  if (CueProjectSession::OnAttachedToServer() != 0) return -1;
  for (const IndexSetRow& row : kDpIndexSets) {
    (void)AddIndexSet(row.category, row.name, row.defaultIndices, "*", row.id, nullptr);  // failures logged
  }
  float order = 0.0f;
  AddCategorySubcueTypes("Inputs", &order, component::kInput, 0, 6, 9, 15);
  AddCategorySubcueTypes("bus/matrix", &order, component::kBus, 4, kDpNoSet, kDpNoSet, 15);
  (void)AddSubcueType(&order, kDpMatrixLevels.pattern, kDpMatrixLevels.name, kDpMatrixLevels.category,
                      kDpMatrixLevels.sets[0], kDpMatrixLevels.sets[1], kDpMatrixLevels.sets[2], nullptr, true);
  AddCategorySubcueTypes("outputs", &order, component::kAux, 2, 8, 11, 15);
  AddCategorySubcueTypes("outputs", &order, component::kOutput, 1, 7, 10, 15);
  for (const SubcueTypeRow& row : kDpSystemTypes) {
    (void)AddSubcueType(&order, row.pattern, row.name, row.category, row.sets[0], row.sets[1], row.sets[2], nullptr,
                        true);
  }
  AddCategorySubcueTypes("system", &order, component::kVGroup, 3, kDpNoSet, kDpNoSet, kDpNoSet);
  for (const SubcueTypeRow& row : kDpLaterTypes) {
    (void)AddSubcueType(&order, row.pattern, row.name, row.category, row.sets[0], row.sets[1], row.sets[2], nullptr,
                        true);
  }
  OrvPanoscape map;
  map.SetName(String("Default Panoscape"));
  (void)StoreObject("maps/", map, false, true);
  OrvTrajectory trajectory;
  trajectory.SetName(String("Default Trajectory"));
  (void)StoreObject("traj/", trajectory, false, true);
  OrvCueList cueList;
  cueList.SetName(String("Default Cue List"));
  (void)StoreObject("cuelists/", cueList, false, true);
  return 0;
}

int32_t SetupDefaultProjectSession::AddIndexSet(const char* category, const char* name, const char* defaultIndices,
                                                const char* allowedIndices, int32_t id, const char* comment) {
  ControlPointAddress indexType;
  if (indexType.SetFromString(String(category), true) != 0) {
    (void)WriteLogLine(kLogError, "Default project: index set category [%s] does not parse\n", category);
    return -1;
  }
  OrvChannelSet set;
  set.SetIndexType(indexType);
  set.SetName(String(name));
  if (defaultIndices != nullptr && set.GetDefaultIndices().SetFromString(String(defaultIndices), true) != 0) return -1;
  if (allowedIndices != nullptr && set.GetAllowedIndices().SetFromString(String(allowedIndices), true) != 0) return -1;
  if (comment != nullptr) set.SetComment(String(comment));
  char folder[32];
  snprintf(folder, sizeof(folder), "csets/%li", static_cast<long>(id));
  return StoreObject(folder, set, true, true) >= 0 ? 0 : -1;
}

int32_t SetupDefaultProjectSession::AddSubcueType(float* order, const char* pattern, const char* name,
                                                  const char* category, int32_t indexSet1, int32_t indexSet2,
                                                  int32_t indexSet3, const char* comment, bool keepEnableBit) {
  OrvParameterSet parameters;
  parameters.SetName(String(name));
  if (ParsePattern(String(pattern), parameters) != 0) {
    (void)WriteLogLine(kLogError, "Default project: pattern of [%s] does not parse\n", name);
    return -1;
  }
  const int32_t parameterSetId = StoreObject("psets/", parameters, true, keepEnableBit);
  if (parameterSetId < 0) return -1;

  OrvSubcueTypeHeader header;
  header.SetName(String(name));
  header.SetDisplayOrder(*order);
  *order += 1.0f;
  header.SetCategory(String(category));
  if (comment != nullptr) header.SetComment(String(comment));
  const int32_t typeId = StoreObject("stypes/", header, true, keepEnableBit);
  if (typeId < 0) return -1;

  OrvSubcueTypeData data;
  if (data.GetControlPointSetIDs().AppendItem(parameterSetId) != 0) return -1;
  for (const int32_t setId : {indexSet1, indexSet2, indexSet3}) {
    if (setId < 0) continue;
    char path[64];
    snprintf(path, sizeof(path), "svproj/%s/csets/%li", GetProjectName().Cstr(), static_cast<long>(setId));
    const DataNode* node = FindNodeByPath(String(path));
    OrvChannelSet set;
    if (node == nullptr) {
      (void)WriteLogLine(kLogError, "Error, couldn't find ChannelSet [%s]!\n", path);
    } else if (!node->GetPayload()) {
      (void)WriteLogLine(kLogError, "Error, ChannelSet [%s] had no data!\n", path);
    } else if (set.SetFromMessage(*node->GetPayload()) != 0) {
      (void)WriteLogLine(kLogError, "Error restoring ChannelSet [%s]!\n", path);
    } else {
      IndexSelection selection;
      selection.indexSetId = setId;
      selection.usesIndexSet = true;
      if (data.GetIndexSelections().PutValue(set.GetIndexType(), selection) != 0) return -1;
    }
  }
  char folder[48];
  snprintf(folder, sizeof(folder), "stypes/%li/stdata", static_cast<long>(typeId));
  return StoreObject(folder, data, false, true) >= 0 ? 0 : -1;
}

void SetupDefaultProjectSession::AddCategorySubcueTypes(const char* category, float* order, int16_t componentCode,
                                                        int32_t channelSet, int32_t eqSet, int32_t dynamicsSet,
                                                        int32_t vgroupIndexSet) {
  String name;
  if (GetAddressProtocolTranslator().GetComponentName(componentCode, name) != 0) {
    (void)WriteLogLine(kLogError, "Default project: no name for component %i\n", static_cast<int>(componentCode));
    return;
  }
  const bool input = componentCode == component::kInput;
  const bool eq = eqSet >= 0;
  auto add = [&](bool when, const String& typeName, const String& pattern, const char* typeCategory, int32_t set2) {
    if (!when) return;
    (void)AddSubcueType(order, pattern.Cstr(), typeName.Cstr(), typeCategory, channelSet, set2, kDpNoSet, nullptr, true);
  };
  add(true, Fill("%1 Labels", name), Fill("%1 Label *", name), category, kDpNoSet);
  add(eq, Fill("%1 Scales", name), Fill("Analog %1 Scale *", name), "trim", kDpNoSet);
  add(input && eq, String("Phantom Power"), String("Analog Input Phantom Enable *"), "trim", kDpNoSet);
  add(input && eq, String("Input Aux Sends"),
      String("(Input Aux Level * *) (Input Aux EffectPre * *) (Input Aux Pan * *)"), category, 2);
  add(input && eq, String("Input Bus Assigns"), String("(Input Assign Index * *) (Input Assign Enable * *)"), category,
      5);
  add(input && eq, String("Input Pans"), String("Input Pan *"), category, kDpNoSet);
  add(eq, Fill("%1 EQs", name), MakeEQPattern(name), category, eqSet);
  add(eq, Fill("%1 EQ Labels", name), Fill("%1 EQ Label * *", name), category, eqSet);
  add(eq && dynamicsSet >= 0, Fill("%1 Dynamics", name), MakeDynamicsPattern(name), category, dynamicsSet);
  add(eq, Fill("%1 Delays", name), Fill("%1 Delay * *", name), category, kDpNoSet);
  add(true, Fill("%1 Mutes", name), Fill("%1 Mute *", name), category, kDpNoSet);
  add(true, Fill("%1 Polarity", name), Fill("%1 Invert *", name), category, kDpNoSet);
  add(vgroupIndexSet >= 0, Fill("%1 VGroups", name), Fill("%1 VGroup * *", name), category, vgroupIndexSet);
  add(input, String("Input On/Off"), String("(Input Channel Enable *)"), category, kDpNoSet);
  add(true, Fill("%1 Levels", name), Fill("%1 Level *", name), category, kDpNoSet);
}

int32_t SetupDefaultProjectSession::StoreObject(const char* folder, OrvDBObject& object, bool clearEditBits,
                                                bool keepEnableBit) {
  if (clearEditBits) {
    object.ClearPermissionBit(kDpEditPermissionBit);
    object.ClearPermissionBit(kDpDeletePermissionBit);
  }
  if (!keepEnableBit) object.ClearPermissionBit(kDpEnablePermissionBit);
  MessageRef archive = ObtainMessageFromPool(0);
  if (!archive || object.SaveToMessage(*archive) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return StoreDefaultNode(String(folder), archive);
}

int32_t SetupDefaultProjectSession::StoreDefaultNode(const String& path, const MessageRef& payload) {
  String full = String("svproj/") + GetProjectName() + "/" + path;
  const int32_t id = ResolveNewNodePath(full, false);
  if (id < 0) return -1;
  if (StoreDataNode(full, payload, true, true, false, false, nullptr) != 0) return -1;
  return id;
}

int32_t BuildDefaultProject(uint64_t serverId, Message& project) {
  // No format is written first: a project Message of nothing but its format is no project
  // the session loads. Detaching writes the built project, with its format, into it.
  CueServer server;
  Message log;  // the builder's own log lines are not kept
  Ref<SetupDefaultProjectSession> session(NewObject<SetupDefaultProjectSession>(serverId, project, log));
  if (!session) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  const int32_t result = server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), -1);
  // Detaching writes the built project into `project`.
  server.Cleanup();
  return result;
}

}  // namespace msgkit
