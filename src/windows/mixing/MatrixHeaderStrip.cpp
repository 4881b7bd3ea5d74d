// MatrixHeaderStrip.cpp — the side strip of a matrix view: one select button and one name label per row.
#include "windows/mixing/MatrixHeaderStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvSimpleWidget.h"
#include "windows/mixing/MatrixView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDropEvent>

namespace msgkit {
namespace {

// Holds one entry per strip, appended in strip order, so entry s belongs to strip s when the row
// is pasted.
constexpr char kRowValuesField[] = "values";
// Optional field with what the view itself saved for the row; a paste that finds it does not look
// at the per-strip values.
constexpr char kViewRowField[] = "__mhscp";
/// Row drags carry a message of what-code 0, which names their item kind.
constexpr int32_t kRowDragItemKind = 0;

// The archivable cell at `row` of the view's strip `s`, or null.
IArchivableControlPointValueHolder* RowCell(const MatrixView* view, uint32_t s, int32_t row) {
  // Null stands for a strip of another type, a negative row or a cell that cannot be archived. The
  // sign test has to come before the cast, which would turn -1 into 4294967295.
  auto* strip = dynamic_cast<OrvIndexedPageStrip*>(view->GetStrip(s));
  if (strip == nullptr || row < 0) return nullptr;
  return dynamic_cast<IArchivableControlPointValueHolder*>(strip->GetCell(uint32_t(row)));
}

}  // namespace

MatrixHeaderStrip::MatrixHeaderStrip(MatrixView* view, uint32_t flags, QWidget* parent)
    : MatrixStrip(view, flags, parent), IWidgetGroup(this) {
  SetHighlightEnabled(false);
}

// Finds the row by comparing `widget` with each row's direct child named "sel", the name
// CreateCell gives the select button. Null, a name label or any other widget gives -1, which
// callers take as nothing to copy or paste.
int32_t MatrixHeaderStrip::FindRowOfSelectButton(const QWidget* widget) const {
  if (widget == nullptr) return -1;
  // The decrement sits in the condition because the index is unsigned: with 3 cells it visits 2,
  // 1, 0 and stops, and with none the body never runs.
  for (uint32_t i = GetNumCells(); i-- > 0;) {
    const QWidget* row = GetCell(i);
    if (row != nullptr && row->findChild<QWidget*>(QStringLiteral("sel"), Qt::FindDirectChildrenOnly) == widget) {
      return int32_t(i);
    }
  }
  return -1;
}

// Packs one row across the view's strips into a drag message: with 3 strips it holds three
// "values" entries and the text gets three lines. One strip without an archivable cell at this row
// cancels the whole drag, since a gap would shift the later entries onto the wrong strips.
bool MatrixHeaderStrip::CopyRow(QWidget* widget) {
  const int32_t row = FindRowOfSelectButton(widget);
  if (row < 0) return false;
  MessageRef drag = ObtainArchiveMessage(uint32_t(kRowDragItemKind));
  if (!drag) return false;
  String text;
  for (uint32_t s = 0; s < view_->GetNumStrips(); ++s) {
    const IArchivableControlPointValueHolder* cell = RowCell(view_, s, row);
    if (cell == nullptr) return false;
    MessageRef values = ObtainNestedMessageFromPool(*drag);
    if (!values || cell->SaveToMessage(*values, 0) != 0 || drag->AppendMessage(kRowValuesField, values) != 0) {
      return false;
    }
    // Out of memory only shortens the drag's text.
    (void)text.AppendString(cell->GetDescription());
    (void)text.AppendChar('\n');
  }
  MessageRef viewRow = ObtainNestedMessageFromPool(*drag);
  // Without the view's copy the drop falls back to the shown strips' values.
  if (viewRow && view_->SaveSecondaryCells(*viewRow, row) == 0) (void)drag->AppendMessage(kViewRowField, viewRow);
  // The row key travels with the data as its description; PasteRow compares it with the key of the
  // row dropped on.
  QMimeData* mime =
      NewDragMimeData(0, GetRowKey(row), *drag, QString::fromUtf8(text.Cstr(), qsizetype(text.Length())));
  if (mime == nullptr) return false;
  return StartValueDrag(this, mime) == 0;
}

bool MatrixHeaderStrip::PasteRow(QDropEvent* event, QWidget* widget) {
  const int32_t row = FindRowOfSelectButton(widget);
  if (row < 0 || event == nullptr) return false;
  // Starts at -1, so a payload that leaves the kind unset cannot pass for a row drag, whose kind
  // is 0.
  int32_t kind = -1;
  const DragPayload payload(true, event->mimeData(), &kind);
  MessageRef message;
  int32_t modifiers = 0;
  if (!payload.HasBytes() || kind != kRowDragItemKind || payload.GetDescription() != GetRowKey(row) ||
      payload.GetMessage(message, modifiers) != 0) {
    return false;
  }
  MessageRef viewRow;
  if (message->ReadMessage(kViewRowField, viewRow) == 0 && viewRow) {
    // The view's copy decides the result alone: if restoring it fails, the drop fails and the
    // strip values are not tried.
    return view_->RestoreSecondaryCells(*viewRow, row) == 0;
  }
  bool restored = false;
  // Entries go to strips by position. A row copied from 8 strips and dropped where 12 are shown
  // fills the first 8, then the missing ninth entry ends the loop. One restored cell is enough for
  // success.
  for (uint32_t s = 0; s < view_->GetNumStrips(); ++s) {
    IArchivableControlPointValueHolder* cell = RowCell(view_, s, row);
    MessageRef values;
    if (cell == nullptr || message->ReadMessage(kRowValuesField, s, values) != 0 || !values) break;
    // A cell whose value had not arrived when copied holds none: its strip is skipped.
    if (cell->RestoreFromMessage(*values, 0) == 0) restored = true;
  }
  return restored;
}

// Joins the header's own archive key with that of the row's cell in strip 0, in brackets. Strip 0
// speaks for the whole row; without such a cell the key is the header's part alone.
String MatrixHeaderStrip::GetRowKey(int32_t row) const {
  String key = IWidgetGroup::GetArchiveKey();
  // A view may switch what its cells show under the same header: without the cells'
  // kind a row of levels would be written as wait times.
  if (const IArchivableControlPointValueHolder* cell = RowCell(view_, 0, row); cell != nullptr) {
    (void)key.AppendChar('[');  // out of memory shortens the key: no row then matches it
    (void)key.AppendString(cell->GetArchiveKey());
    (void)key.AppendChar(']');
  }
  return key;
}

// Builds the keys anew on each call, so the answer follows what the cells show now.
bool MatrixHeaderStrip::HasAddressText(const String& text) const {
  for (uint32_t i = 0; i < GetNumCells(); ++i) {
    if (text == GetRowKey(int32_t(i))) return true;
  }
  return false;
}

// A drag starts only from a row's select button; with any other source CopyRow finds no row and
// this returns false.
bool MatrixHeaderStrip::StartValuesDrag(QMouseEvent* event, QWidget* source) {
  (void)event;
  return CopyRow(source);
}

bool MatrixHeaderStrip::HandleDropOnWidget(QDropEvent* event, IWidgetGroup* group, QWidget* widget) {
  (void)group;
  return PasteRow(event, widget);
}

// Builds a row as a plain widget holding the select button and, if CreateRowLabel gives one, the
// name label: stacked in a vertical strip, side by side otherwise.
QWidget* MatrixHeaderStrip::CreateCell(QWidget* pageWidget) {
  const int16_t rowKind = view_->GetBaseAddress()[1];
  const bool vertical = IsVertical();
  auto* row = new QWidget(pageWidget);
  auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // -1 takes the place of the row kind unless the strip's flags ask for it to be reported.
  const int16_t reported = (flags_ & kMatrixStripFlagReportsKind) != 0 ? rowKind : int16_t(-1);
  auto* select = new OrvPageLabelToggleButtonWidget(reported, 2, view_->GetHostGateway(), this, row);
  // FindRowOfSelectButton and ConfigurationChanged look the button up by this name and as a child
  // of the row; changing either here alone would stop row drags and drops.
  select->setObjectName(QStringLiteral("sel"));
  select->SetBaseAddress(ControlPointAddress(rowKind, component::kSelect));
  select->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  select->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  select->SetWidgetGroup(this);
  connect(select, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested, this,
          &OrvPageStrip::PageLabelContextMenuRequested);
  if (!vertical) {
    (void)GetIndexLabelWidth(select);
    // With the vertical policy ignored, the button's size hint does not hold the row to a minimum
    // height.
    select->setSizePolicy(select->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  }
  layout->addWidget(select);
  if (QWidget* label = CreateRowLabel(row); label != nullptr) layout->addWidget(label);
  return row;
}

QWidget* MatrixHeaderStrip::CreateRowLabel(QWidget* parent) {
  auto* label = new ChannelLabelTextWidget(true, view_->GetMixerGateway(), this, parent);
  // Uses the same row kind and offset as the select button in CreateCell, so the two have to be
  // changed together to keep naming the same channel.
  label->SetBaseAddress(ControlPointAddress(view_->GetBaseAddress()[1], component::kLabel));
  label->SetOffsetAddress(1, ControlPointAddress(0, 0, 1));
  if (IsVertical()) label->SetTextAlignment(int32_t(Qt::AlignCenter));
  return label;
}

void MatrixHeaderStrip::ConfigurationChanged(const ConfigRef& configuration) {
  MatrixStrip::ConfigurationChanged(configuration);
  if (IsVertical()) return;
  // The search is recursive by default, which it must be here: the buttons are children of the row
  // widgets, not of the strip.
  for (QWidget* select : findChildren<QWidget*>(QStringLiteral("sel"))) (void)GetIndexLabelWidth(select);
}

// Unlike the row buttons, this one is addressed under the master component, with `kind` second.
// Only the word "Select" is translated; the ">" or "V" is added afterwards.
MasterSelectToggleButtonWidget* MatrixHeaderStrip::CreateSelectButton(int16_t kind, bool arrowRight,
                                                                      QWidget* parent) {
  const QString text = QCoreApplication::translate("MatrixHeaderStrip", "Select") +
                       (arrowRight ? QStringLiteral(">") : QStringLiteral("V"));
  auto* button = new MasterSelectToggleButtonWidget(view_->GetMixerGateway(), text, view_->GetHostGateway(), nullptr,
                                                    parent);
  button->SetBaseAddress(ControlPointAddress(component::kMaster, kind, component::kSelect));
  button->SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  return button;
}

}  // namespace msgkit
