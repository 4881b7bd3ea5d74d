// Zeb9CueProjectSessionSubcueTypes.cpp — 'Cueb': a new mixer-settings subcue built from a subcue type's control-point sets.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/StandardWildcardLookup.h"
#include "cued/CueProgrammingInternal.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvChannelSet.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueHeader.h"
#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdlib>

namespace msgkit {

namespace {

/// The wildcard lookup of one subcue build: the mixer's configuration narrowed to the
/// type's index sets, and the selections replacing the configuration's indices. Lives
/// for one command; the channel sets it loads are cached for that time.
class SubcueTypeWildcardLookup : public StandardWildcardLookup {
 public:
  // Copies the type's index selections into `assignments_`, keyed by category, for the resolver to
  // read through GetIndexSetAssignments. `session` and `record` are kept by reference, so both
  // must outlive this object.
  SubcueTypeWildcardLookup(const StorageReflectSession& session, const String& projectPath, const ConfigRef& config,
                           const ControlPointAddressSetRef& selections, const OrvSubcueTypeData& type,
                           AutoSelectState::SelectionTable& record)
      : session_(session), projectPath_(projectPath), config_(config), selections_(selections), record_(record) {
    OrvSubcueTypeData::IndexSelections::Iterator it = type.GetIndexSelections().MakeIterator();
    const ControlPointAddress* category;
    IndexSelection* selection;
    while (it.GetNextKeyAndValue(category, selection) == 0) {
      IndexSetAssignment assignment;
      // -1 stands for "no index set"; the manual indices go along as the fallback in either case.
      assignment.indexSetId = selection->usesIndexSet ? selection->indexSetId : -1;
      assignment.fallback = selection->manualIndices;
      // Running out of memory here only warns: that category stays without an assignment and the
      // loop goes on with the rest.
      if (assignments_.PutValue(*category, assignment) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
    }
  }

  [[nodiscard]] ConfigRef GetConfig() const override { return config_; }
  // The selections replace the configuration's indices.
  [[nodiscard]] int32_t GetSelectionMode() const override { return kSelectionAlone; }
  // The pointer leads into this object, so it must not be kept beyond the build.
  [[nodiscard]] const IndexSetAssignmentTable* GetIndexSetAssignments() const override { return &assignments_; }

  // Gathers the indices the selections name for `category`. A null result covers no selections, no
  // match and out of memory alike. A result that is not null has also been entered in `record_`,
  // so resolving wildcards fills the new subcue's selection table as a side effect.
  [[nodiscard]] Ref<IndexRangeSet> GetSelectedIndices(const ControlPointAddress& category) const override {
    // Counts the leading negative components, which name the category. With one such component
    // `names` is 1: component 0 of a selection must equal the category's, component 1 must be
    // kSelect and component 2 is the index.
    uint32_t names = 0;
    while (names < ControlPointAddress::kNumComponents && category[names] < 0) ++names;
    AddressIteratorRef it;
    // Two more components must fit behind the names, the select code and the index; otherwise
    // reading `names + 1` below would run past the address.
    if (names + 1 >= ControlPointAddress::kNumComponents || !selections_ || selections_->GetIterator(it) != 0) {
      return Ref<IndexRangeSet>();
    }
    // Input Select 3 among the selections selects input 3.
    Queue<int16_t> indices;
    for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
      bool same = (*a)[names] == component::kSelect;
      for (uint32_t i = 0; same && i < names; ++i) same = (*a)[i] == category[i];
      // A failed append gives up the whole result, so a partly collected selection is never used.
      if (same && indices.AppendItem((*a)[names + 1]) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return Ref<IndexRangeSet>();
      }
    }
    // No match gives a null reference instead of an empty set, and nothing is recorded for the
    // category.
    if (indices.IsEmpty()) return Ref<IndexRangeSet>();
    Ref<IndexRangeSet> result(NewObject<IndexRangeSet>());
    // Recording is part of success: indices that cannot be entered in the table are not used for
    // resolving either, which keeps the saved selections in step with the saved addresses.
    if (!result || result->SetFromIndexQueue(indices) != 0 || record_.PutValue(category, result) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return Ref<IndexRangeSet>();
    }
    return result;
  }

  // Fills both outputs and returns 0, or returns -1 and leaves them untouched. A set is decoded
  // from its node under "/csets/" at first use; failures are not cached, so a missing set is
  // looked up again at the next call.
  [[nodiscard]] int32_t GetIndexSet(int32_t id, IndexRangeSet& indices, IndexRangeSet& allowed) const override {
    const OrvChannelSet* set = cache_.GetValuePointer(id);
    if (set == nullptr) {
      const DataNode* node = session_.FindNodeByPath(projectPath_ + "/csets/" + cueprog::IdText(id));
      OrvChannelSet loaded;
      if (node == nullptr || !node->GetPayload() || loaded.SetFromMessage(*node->GetPayload()) != 0) return -1;
      if (cache_.PutValue(id, loaded) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      // `loaded` ends with this block, so the pointer has to come from the cached copy.
      set = cache_.GetValuePointer(id);
    }
    indices = set->GetDefaultIndices();
    allowed = set->GetAllowedIndices();
    return 0;
  }

 private:
  const StorageReflectSession& session_;
  String projectPath_;
  ConfigRef config_;
  ControlPointAddressSetRef selections_;
  // Belongs to the subcue data being built. As a reference it can be written from the const
  // GetSelectedIndices.
  AutoSelectState::SelectionTable& record_;
  IndexSetAssignmentTable assignments_;
  // Mutable because the const GetIndexSet fills it. A channel set changed after its first load is
  // not read again by this lookup.
  mutable Hashtable<int32_t, OrvChannelSet> cache_;
};

// Appends the entries of one resolved set: blocks by their corners, indexed blocks as
// they are; other kinds are logged and left out.
void AppendResolvedEntries(const IControlPointAddressSet& part, MixerParameterSubcueData& data) {
  IndexedBlockAddressSet pattern;
  if (part.TypeCode() == kBlockAddressSetTypeCode) {
    // The type code was compared just before, which is what permits the static cast. A block that
    // cannot be converted adds no entry.
    if (pattern.SetFromBlock(static_cast<const BlockAddressSet&>(part)) != 0) return;
  } else if (part.TypeCode() == kIndexedBlockAddressSetTypeCode) {
    pattern = static_cast<const IndexedBlockAddressSet&>(part);
  } else {
    (void)WriteLogLine(kLogCritical, "NewSubcueByType:  unsupported subset code %lu!\n",
                       static_cast<unsigned long>(part.TypeCode()));
    return;
  }
  // Each supported set becomes one entry of its own; if that fails, the entry is dropped and the
  // build continues.
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  if (!entry || entry->SetAddresses(pattern) != 0 || data.GetEntries().AppendItem(entry) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
}

}  // namespace

// Builds a subcue in four stages: find the type, settle the selections, resolve the type's
// parameter sets into entries, then store header and data. Missing input and decoding failures
// return before MakeAutoName is called, and the sender gets no reply from here.
void Zeb9CueProjectSession::NewSubcueByType(AbstractReflectSession& from, const Message& msg) {
  const String project = ProjectPath();
  int32_t typeId = -1;
  String typeName;
  // The id has priority: the name is read only if the message has no id field. With neither,
  // `typeId` stays -1 and the check after this block ends the command.
  if (msg.ReadInt32("subcuetypeid", 0, typeId) != 0 && msg.ReadString("ststr", 0, typeName) == 0) {
    const DataNode* types = FindNodeByPath(project + "/stypes");
    if (types != nullptr) {
      DataNode::ChildTable::Iterator it = types->GetChildIterator();
      // The `typeId < 0` condition ends the search at the first type whose name matches.
      for (DataNodeRef* type = it.NextValue(); type != nullptr && typeId < 0; type = it.NextValue()) {
        String name;
        if ((*type)->GetPayload() && (*type)->GetPayload()->ReadString("o_name", 0, name) == 0 && name == typeName) {
          // A type's node name is its id as text: node "12" gives 12, from which the type's path
          // is put together again below.
          typeId = atoi((*type)->GetNodeName().Cstr());
        }
      }
    }
    if (typeId < 0) {
      (void)WriteLogLine(kLogError, "NewSubcueByType:  Couldn't find subcue type with name [%s]\n",
                         EscapeLogText(typeName).Cstr());
      return;
    }
  }
  // Also stops a negative id that came with the message.
  if (typeId < 0) return;

  const ConfigRef config = GetMixerConfig();
  ControlPointAddressSetRef selections = GetArchivedAddressSet(msg, 0, "a");
  // The substitute needs the configuration's mappings. Without a configuration `selections` stays
  // null and the combined check further down returns.
  if (!selections && config) {
    // Without a selection every mapped channel counts as selected.
    Ref<MultiAddressSet> mapped(NewObject<MultiAddressSet>());
    if (!mapped) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
    Config::SingleTable::Iterator it = config->GetSingleMappings().MakeIterator();
    const ControlPointAddress* address;
    IndexRangeSet* indices;
    while (it.GetNextKeyAndValue(address, indices) == 0) {
      Ref<IndexedBlockAddressSet> block(NewObject<IndexedBlockAddressSet>());
      bool failed = !block;
      // Each leading negative component becomes a range set of one value, and the mapped indices
      // follow as the last component. An address with two such components, mapped to 0-31, gives a
      // block of three: two fixed values, then 0-31.
      for (uint32_t c = 0; !failed && c < ControlPointAddress::kNumComponents && (*address)[c] < 0; ++c) {
        failed = block->GetComponents().AppendItem(IndexRangeSet((*address)[c])) != 0;
      }
      // Out of memory abandons the command, since a partial list would pass for a deliberately
      // smaller selection.
      if (failed || block->GetComponents().AppendItem(*indices) != 0 ||
          mapped->GetSubsets().AppendItem(ControlPointAddressSetRef(block.GetItem())) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
    }
    selections = ControlPointAddressSetRef(mapped.GetItem());
  }
  const String typePath = project + "/stypes/" + cueprog::IdText(typeId);
  const DataNode* typeNode = FindNodeByPath(typePath);
  const DataNode* typeDataNode = FindNodeByPath(typePath + "/stdata");
  OrvSubcueTypeHeader typeHeader;
  OrvSubcueTypeData typeData;
  // The order matters: nodes are checked before their payloads, and payloads before they are
  // dereferenced for decoding.
  if (!config || !selections || typeNode == nullptr || typeDataNode == nullptr || !typeNode->GetPayload() ||
      !typeDataNode->GetPayload() || typeHeader.SetFromMessage(*typeNode->GetPayload()) != 0 ||
      typeData.SetFromMessage(*typeDataNode->GetPayload()) != 0) {
    return;
  }
  MixerParameterSubcueData data;
  {
    // The lookup writes the indices it uses into the selection table of `data`. `data` is
    // therefore declared outside this block and saved after it, once the table is filled.
    const SubcueTypeWildcardLookup lookup(*this, project, config, selections, typeData, data.GetSelectionTable());
    const Queue<int32_t>& setIds = typeData.GetControlPointSetIDs();
    for (uint32_t i = 0; i < setIds.GetNumItems(); ++i) {
      const DataNode* setNode = FindNodeByPath(project + "/psets/" + cueprog::IdText(setIds[i]));
      OrvParameterSet set;
      // A parameter set that is missing or does not decode is passed over; the remaining sets
      // still contribute.
      if (setNode == nullptr || !setNode->GetPayload() || set.SetFromMessage(*setNode->GetPayload()) != 0) continue;
      const Queue<IndexedBlockAddressSet>& blocks = set.GetContents();
      // Goes from the last block to the first, so entries are appended in reverse order. `b` is
      // one above the index: three blocks give 2, 1, 0, and the unsigned counter stops at 0
      // without wrapping.
      for (uint32_t b = blocks.GetNumItems(); b > 0; --b) {
        ControlPointAddressSetRef resolved;
        if (!blocks[b - 1].ResolveWildcards(resolved, &lookup)) continue;
        // Only one level is unpacked. A multi set inside a multi set would reach
        // AppendResolvedEntries and be logged as unsupported.
        if (resolved->TypeCode() == kMultiAddressSetTypeCode) {
          const Queue<ControlPointAddressSetRef>& parts = static_cast<const MultiAddressSet&>(*resolved).GetSubsets();
          for (uint32_t p = 0; p < parts.GetNumItems(); ++p) {
            if (parts[p]) AppendResolvedEntries(*parts[p], data);
          }
        } else {
          AppendResolvedEntries(*resolved, data);
        }
      }
    }
  }
  OrvSubcueHeader header;
  header.SetTypeText(typeHeader.GetName());
  MessageRef headerMessage = ObtainMessageFromPool(0);
  MessageRef dataMessage = ObtainMessageFromPool(0);
  if (!headerMessage || !dataMessage || header.SaveToMessage(*headerMessage) != 0 ||
      data.SaveToMessage(*dataMessage) != 0) {
    return;
  }
  String autoName;
  String suffix;
  const bool named = msg.ReadString("autoname", 0, autoName) == 0;
  // With an automatic name the type's name is handed on as suffix, so a type called "Fader" gives
  // ": Fader". Without one, MakeAutoName receives a null suffix.
  if (named) {
    if (headerMessage->AppendString("autoname", autoName) != 0) return;
    suffix = String(": ") + typeHeader.GetName();
  }
  dataMessage->what = 0;
  const MessageRef deflated = CompressMessage(dataMessage, 6, true);
  if (!deflated) return;
  String path = project + "/subcues/";
  int32_t requestedId = -1;
  // A requested id of 42 makes the path end in "/subcues/42"; a missing or negative one leaves it
  // ending in the slash. Either way the id returned by MakeAutoName is the one used from here on.
  if (msg.ReadInt32("subcueid", 0, requestedId) == 0 && requestedId >= 0) path = path + cueprog::IdText(requestedId);
  const int32_t id = MakeAutoName(path, headerMessage, false, nullptr, named ? suffix.Cstr() : nullptr);
  // The compressed data goes beneath the subcue's own node as "scd", so the id has to be known
  // first.
  if (id < 0 ||
      StoreDataNode(project + "/subcues/" + cueprog::IdText(id) + "/scd", deflated, true, true, false, false, nullptr) !=
          0) {
    return;
  }
  bool update = false;
  if (msg.ReadBool("updatesubcue", 0, update) == 0 && update) {
    (void)RequestSubcueUpdate(id, -1, -1, -1, nullptr, false);  // nothing to ask: the subcue stays as built
  }
  // A null sender is passed if the command came from this session itself.
  MarkHostDirty(&from != this ? &from : nullptr, true);
}

}  // namespace msgkit
