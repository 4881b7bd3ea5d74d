// ParameterSetItem.cpp — one control-point set in the capture window's check list.
#include "windows/cues/ParameterSetItem.h"

#include "controlpoints/IWildcardLookup.h"

namespace msgkit {

// Shows a control-point set as a list row: the text follows the set's name once a restore
// succeeds, and the enabled flag follows edit permission, the set's own state and wildcard
// resolution.
ParameterSetItem::ParameterSetItem(bool checked, QListWidget* list) : QListWidgetItem(list) {
  setFlags(flags() | Qt::ItemIsUserCheckable);
  setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int32_t ParameterSetItem::SetFromMessage(const Message& archive) {
  if (OrvParameterSet::SetFromMessage(archive) != 0) return -1;
  setText(QString::fromUtf8(GetName().Cstr()));
  return 0;
}

bool ParameterSetItem::UpdateUsable(const IWildcardLookup& configuration, bool focusedTypeEditable) {
  usable_ = CanResolveWildcards(configuration);
  const bool enabled = focusedTypeEditable && IsEnabled() && usable_;
  // Qt creates rows enabled, so a first call that finds the row enabled returns false, though
  // usable_ was still refreshed.
  if (enabled == ((flags() & Qt::ItemIsEnabled) != 0)) return false;
  setFlags(enabled ? (flags() | Qt::ItemIsEnabled) : (flags() & ~Qt::ItemIsEnabled));
  return true;
}

}  // namespace msgkit
