// ParameterSetsTableWidget.cpp — the table of the project's control-point sets.
#include "widgets/ParameterSetsTableWidget.h"

#include "db/OrvParameterSet.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QMenu>

#include <new>

namespace msgkit {

// Sets up the shared table widget for control-point sets: it supplies the item names, the context
// menu, new empty set objects and the rule for which cells can be edited. Menu choices only emit
// the base class's request signals; nothing is created or deleted here directly.
ParameterSetsTableWidget::ParameterSetsTableWidget(IAutomationUpdateGateway* automationGateway,
                                                   IAutomationUpdateGateway* hostGateway, bool readOnly,
                                                   QWidget* parent)
    : OrvTableWidget(kNumStandardTableColumns, tr("Control Point Set"), tr("Control Point Sets"), true,
                     automationGateway, hostGateway, readOnly, parent, 0) {}

// A read-only table gets just the base menu, without the entries that change sets.
QMenu* ParameterSetsTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  if (IsReadOnly()) return menu;
  AddMenuAction(menu, tr("&New Set"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), 0);
  AddMenuAction(menu, tr("&Duplicate Set"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Set"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

OrvDBObject* ParameterSetsTableWidget::CreateObject() const {
  // Does not throw: when memory runs out, a warning is logged and the caller gets null.
  OrvDBObject* object = new (std::nothrow) OrvParameterSet();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

// Depends on the column alone.
bool ParameterSetsTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  (void)row;
  return column != kTableColumnId && column != kTableColumnCreated && column != kTableColumnModified;
}

}  // namespace msgkit
