// SubcueEditorSelection.h — a cue window's subcue editor follows the one selected entry of its subcue entry table.
#pragma once

namespace msgkit {

class SubcueEditorWidget;
class SubcueEntryTableWidget;

/// Shows the subcue of the table's one selected entry in `editor`; none when no entry or
/// several are selected.
void ShowSelectedSubcueInEditor(const SubcueEntryTableWidget& table, SubcueEditorWidget& editor);

}  // namespace msgkit
