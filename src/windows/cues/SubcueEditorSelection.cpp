// SubcueEditorSelection.cpp — the selected subcue entry into a cue window's subcue editor.
#include "windows/cues/SubcueEditorSelection.h"

#include "db/OrvSubcueEntry.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/util/Hashtable.h"
#include "windows/cues/SubcueEntryTableWidget.h"

namespace msgkit {

// Passes the editor the subcue, cue and entry ids when exactly one entry is selected; every other
// outcome reaches the last call, which sends -1 for subcue and entry but still names the table's
// cue.
void ShowSelectedSubcueInEditor(const SubcueEntryTableWidget& table, SubcueEditorWidget& editor) {
  OrvTableSelection selection;
  table.GetSelectedItems(selection);
  if (selection.GetNumItems() == 1) {
    HashtableIterator<int32_t, OrvDBObject*> it(selection);
    const int32_t* id = nullptr;
    OrvDBObject** object = nullptr;
    if (it.GetNextKeyAndValue(id, object) == 0) {
      if (const auto* entry = dynamic_cast<const OrvSubcueEntry*>(*object)) {
        // The subcue id comes from the entry, the last argument is the entry's own key.
        editor.SetSubcueID(entry->GetSubcueID(), table.GetCueID(), *id);
        return;
      }
    }
  }
  editor.SetSubcueID(-1, table.GetCueID(), -1);
}

}  // namespace msgkit
