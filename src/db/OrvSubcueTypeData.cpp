// OrvSubcueTypeData.cpp — archive, restore and equality of subcue type data.
#include "db/OrvSubcueTypeData.h"

namespace msgkit {

namespace {

constexpr const char* kSetIdsField = "cps_ps";
constexpr const char* kSelectionsField = "cps_cs";
constexpr const char* kUsesIndexSetField = "sss_iuh";
constexpr const char* kIndexSetIdField = "sss_id";
constexpr const char* kManualIndicesField = "sss_man";

[[nodiscard]] MessageRef ArchiveSelection(const IndexSelection& selection) {
  MessageRef archive = ObtainMessageFromPool(0);
  if (!archive) return MessageRef();
  if (selection.usesIndexSet && archive->AppendBool(kUsesIndexSetField, true) != 0) return MessageRef();
  if (archive->AppendInt32(kIndexSetIdField, selection.indexSetId) != 0) return MessageRef();
  if (selection.manualIndices.AddToMessage(kManualIndicesField, *archive) != 0) return MessageRef();
  return archive;
}

}  // namespace

int32_t OrvSubcueTypeData::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  for (uint32_t i = 0; i < controlPointSetIds_.GetNumItems(); ++i) {
    if (archive.AppendInt32(kSetIdsField, controlPointSetIds_[i]) != 0) return -1;
  }
  MessageRef selections = ObtainMessageFromPool(0);
  if (!selections) return -1;
  IndexSelections::Iterator it = selections_.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  IndexSelection* selection = nullptr;
  while (it.GetNextKeyAndValue(address, selection) == 0) {
    String name;
    (void)address->ToString(name, false);
    MessageRef entry = ArchiveSelection(*selection);
    if (!entry || selections->AppendMessage(name, entry) != 0) return -1;
  }
  return archive.AppendMessage(kSelectionsField, selections);
}

int32_t OrvSubcueTypeData::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  controlPointSetIds_.RemoveAllItems();
  selections_.Clear();
  int32_t id = 0;
  for (uint32_t i = 0; archive.ReadInt32(kSetIdsField, i, id) == 0; ++i) {
    if (controlPointSetIds_.AppendItem(id) != 0) break;  // out of memory (logged): keep what fits
  }
  MessageRef selections;
  if (archive.ReadMessage(kSelectionsField, 0, selections) != 0 || !selections) return 0;
  MessageFieldIterator names = selections->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
  for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
    ControlPointAddress address;
    if (address.SetFromString(*name, false) != 0) continue;
    MessageRef entry;
    if (selections->ReadMessage(*name, 0, entry) != 0 || !entry) continue;
    IndexSelection selection;
    (void)entry->ReadBool(kUsesIndexSetField, selection.usesIndexSet);
    (void)entry->ReadInt32(kIndexSetIdField, selection.indexSetId);
    if (selection.manualIndices.SetFromMessageField(kManualIndicesField, *entry) != 0) continue;
    if (selections_.PutValue(address, selection) != 0) break;  // out of memory (logged)
  }
  return 0;
}

bool OrvSubcueTypeData::IsEqualTo(const OrvDBObject& other) const {
  const OrvSubcueTypeData* data = dynamic_cast<const OrvSubcueTypeData*>(&other);
  if (data == nullptr || !CommonFieldsEqual(other)) return false;
  if (controlPointSetIds_ != data->controlPointSetIds_) return false;
  if (selections_.GetNumItems() != data->selections_.GetNumItems()) return false;
  IndexSelections::Iterator it = selections_.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  IndexSelection* selection = nullptr;
  while (it.GetNextKeyAndValue(address, selection) == 0) {
    const IndexSelection* theirs = data->selections_.GetValuePointer(*address);
    if (theirs == nullptr || theirs->indexSetId != selection->indexSetId ||
        theirs->manualIndices != selection->manualIndices) {
      return false;
    }
  }
  return true;
}

}  // namespace msgkit
