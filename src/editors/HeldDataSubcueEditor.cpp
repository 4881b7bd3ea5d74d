// HeldDataSubcueEditor.cpp — holds a subcue kind's data unchanged between load and save.
#include "editors/HeldDataSubcueEditor.h"

#include "db/OrvDBObject.h"

namespace msgkit {

namespace {
/// The data object's type code of each subcue kind.
constexpr uint32_t kKindDataTypeCodes[] = {kMixerParameterSubcueDataTypeCode, kSysexSubcueDataTypeCode,
                                           kSyncMapDataTypeCode, kReelixDeckDataTypeCode};
}  // namespace

HeldDataSubcueEditor::HeldDataSubcueEditor(uint32_t type, QWidget* parent) : OrvSubcueEditor(parent), type_(type) {}

// The base class goes first, so data it refuses leaves the previously held Message in place.
int32_t HeldDataSubcueEditor::SetSubcueData(const Message& data) {
  if (OrvSubcueEditor::SetSubcueData(data) != 0) return -1;
  held_ = data;
  return 0;
}

int32_t HeldDataSubcueEditor::GetSubcueData(Message& out) {
  // The assignment replaces everything in out, so the base class must write its part afterwards or
  // it would be lost.
  out = held_;
  return OrvSubcueEditor::GetSubcueData(out);
}

bool HeldDataSubcueEditor::AcceptsSubcueType(uint32_t code) const {
  return code == type_ || (type_ == kSubcueKindReelixDeck && code == kReelixDeckDataTypeCode);
}

bool HeldDataSubcueEditor::MatchesTypeCode(uint32_t typeCode) const {
  // The bound is tested before the table is indexed, so a kind above kSubcueKindReelixDeck never
  // reaches the table. The order of kKindDataTypeCodes has to follow the kind numbers.
  return typeCode == type_ || (type_ <= kSubcueKindReelixDeck && typeCode == kKindDataTypeCodes[type_]);
}

String HeldDataSubcueEditor::GetItemTypeName(bool plural) const { return plural ? "Entries" : "Entry"; }

int32_t HeldDataSubcueEditor::ReplaceHeldData(const Message& data) {
  // Stored before the signal, so a slot that asks for the data already gets the new one.
  held_ = data;
  EmitDataChanged();
  return 0;
}

QMimeData* HeldDataSubcueEditor::CreateMimeDataFromSelection(const OrvListItem* item) {
  (void)item;
  return nullptr;
}

void HeldDataSubcueEditor::ShowContextMenu(const OrvListItem& item, const QModelIndex& index) {
  (void)item;
  (void)index;
}

}  // namespace msgkit
