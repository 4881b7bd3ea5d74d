// SysexSubcueEditorMenus.cpp — the externals editor's row menus, frame menu and the audition of selected entries.
#include "editors/SysexSubcueEditor.h"

#include "db/OrvDBObject.h"
#include "db/SysexSubcueData.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

namespace msgkit {

namespace {

constexpr int32_t kDoubleClickRecallAction = 36;
constexpr uint32_t kAuditionTypeCode = MakeTypeCode("ovtG");
constexpr int32_t kMenuWaitsMillis[] = {0, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000};
constexpr uint8_t kMenuPorts[] = {1, 3, 4, 2, 5};
constexpr int32_t kFrameMenuZizirer = 57;
constexpr int32_t kFrameMenuAllFrames = 64;

QString EntryText(const String& s) { return QString::fromUtf8(s.Cstr(), qsizetype(s.Length())); }

// Menu texts show "&" literally.
QString MenuText(const String& s) { return EntryText(s).replace(QStringLiteral("&"), QStringLiteral("&&")); }

const TemplateNameTable* TemplatesOfCategory(const String& category) {
  return GetTemplatesTable().GetValuePointer(category);
}

}  // namespace

// ---- audition ----

void SysexSubcueEditor::TestSelectedExternals() {
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) edit->clearFocus();
  if (selection_.empty()) return;
  MessageRef indexes = ObtainMessageFromPool(0);
  if (!indexes) return;
  for (SysexEntryItem* row : selection_) {
    if (indexes->AppendInt32("index", RowPosition(row)) != 0) return;
  }
  HandleSysexWarningMessages(QMessageBox::Yes, indexes, 0, 0);
}

void SysexSubcueEditor::HandleSysexWarningMessages(int button, const MessageRef& indexes, int unused, int position) {
  (void)unused;
  if (!indexes || button == QMessageBox::Cancel) return;
  if (button != QMessageBox::Yes && position > 0) {
    // Declined: the entry just asked about is left out.
    MessageRef updated = ObtainMessageFromPool(0);
    if (!updated) return;
    int32_t index = 0;
    for (uint32_t i = 0; indexes->ReadInt32("index", i, index) == 0; ++i) {
      if (updated->AppendInt32("index", int32_t(i) == position - 1 ? -1 : index) != 0) return;
    }
    *indexes = *updated;
  }
  int32_t index = 0;
  for (; indexes->ReadInt32("index", uint32_t(position), index) == 0; ++position) {
    SysexEntryItem* row = RowAt(index);
    if (row == nullptr || row->GetEntry().GetWarning().Length() == 0) continue;
    const SysexEntry& entry = row->GetEntry();
    auto* box = new OrvMessageBox(true, EntryText(entry.GetCommand()) + QLatin1Char(' ') + tr("Warning"),
                                  EntryText(entry.GetWarning()) + tr("\n\nAre you sure you want to audition this external?"),
                                  QMessageBox::Question, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, this);
    connect(box, &OrvMessageBox::OptionChosen, this, &SysexSubcueEditor::HandleSysexWarningMessages);
    box->Go(0, position + 1, indexes);
    return;
  }
  if (position == 0) return;
  SysexSubcueData data;
  for (uint32_t i = 0; indexes->ReadInt32("index", i, index) == 0; ++i) {
    SysexEntryItem* row = RowAt(index);
    if (row == nullptr) continue;
    if (AppendEntryCopy(data, row->GetEntry()) != 0) return;
  }
  MessageRef audition = ObtainMessageFromPool(kAuditionTypeCode);
  MessageRef ssd = ObtainMessageFromPool(0);
  if (!audition || !ssd || data.SaveToMessage(*ssd) != 0 || audition->AppendMessage("ssd", ssd) != 0) return;
  IControlPointValueUpdateGateway* gateway = ValueGateway();
  if (gateway == nullptr || gateway->SendMessageToServer(audition, nullptr) != 0) {
    (void)WriteLogLine(kLogError, "SysexSubcueEditor: the audition of %u externals could not be sent\n",
                       unsigned(data.GetEntries().GetNumItems()));
  }
}

void SysexSubcueEditor::ExternalDoubleClicked(QTreeWidgetItem* item, int column) {
  (void)item;
  IAutomationUpdateGateway* automation = AutomationGateway();
  if (column == 0 && automation != nullptr && automation->IsActionPermitted(kDoubleClickRecallAction, nullptr)) {
    TestSelectedExternals();
  }
}

// ---- context menus ----

void SysexSubcueEditor::ShowContextMenu(const OrvListItem& item, const QModelIndex& index) {
  const auto* row = dynamic_cast<const SysexEntryItem*>(&item);
  if (row == nullptr) return;
  const int column = index.column();
  const int position = RowPosition(row);
  const SysexEntry& entry = row->GetEntry();
  if (column == int(SysexEntryColumn::kHandle)) {
    (void)StartDrag(GetListWidget(), CreateMimeDataFromSelection(&item));
    return;
  }
  if (column == int(SysexEntryColumn::kFrame)) {
    OpenFrameMenu(position);
    return;
  }
  auto* menu = new OrvPopupMenu(true, this, SLOT(ContextMenuItemChosen(int,int,int)), this);
  switch (SysexEntryColumn(column)) {
    case SysexEntryColumn::kType:
      for (uint32_t i = 0; const String* category = GetTemplatesTable().GetKeyAt(i); ++i) {
        menu->AddItem(MenuText(*category), int(i), true, *category == entry.GetType());
      }
      break;
    case SysexEntryColumn::kCommand:
      if (const TemplateNameTable* templates = TemplatesOfCategory(entry.GetType())) {
        for (uint32_t i = 0; const String* name = templates->GetKeyAt(i); ++i) {
          menu->AddItem(MenuText(*name), int(i), true, *name == entry.GetCommand());
        }
      }
      break;
    case SysexEntryColumn::kWait:
      for (int32_t millis : kMenuWaitsMillis) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.02fs", millis / 1000.0);
        menu->AddItem(QString::fromLatin1(text), millis, true, uint32_t(millis) == entry.GetWaitTimeMillis());
      }
      break;
    case SysexEntryColumn::kPort:
      for (uint8_t port : kMenuPorts) menu->AddItem(GetPortName(port), port, true, port == entry.GetPort());
      break;
    case SysexEntryColumn::kTrackFromTop:
      for (int32_t mode = 0; mode < 3; ++mode) {
        menu->AddItem(GetTrackFromTopModeName(mode), mode, true, mode == entry.GetTrackFromTopMode());
      }
      menu->addSeparator();
      menu->AddItem(tr("Reset"), 3);
      break;
    case SysexEntryColumn::kEnabled:
      menu->AddItem(tr("Enabled"), 1, true, entry.IsEnabled());
      menu->AddItem(tr("Disabled"), 0, true, !entry.IsEnabled());
      break;
    default:
      break;
  }
  menu->Go(column, position);
}

void SysexSubcueEditor::OpenFrameMenu(int position) {
  SysexEntryItem* row = RowAt(position);
  if (row == nullptr) return;
  if (frameMenu_ == nullptr) {
    frameMenu_ = new OrvNumericMenu(1, 56, false, this);
    frameMenu_->AddExtraButton(tr("zizirer"), kFrameMenuZizirer);
    frameMenu_->AddExtraButton(tr("All Frames"), kFrameMenuAllFrames);
    connect(frameMenu_, &OrvNumericMenu::NumberSelected, this, &SysexSubcueEditor::FrameMenuItemSelected);
  }
  frameMenuPosition_ = position;
  frameMenu_->PopupAtCursor(row->GetEntry().GetFrame() + 1);
}

void SysexSubcueEditor::ContextMenuItemChosen(int column, int position, int id) {
  SysexEntryItem* row = RowAt(position);
  if (id < 0 || row == nullptr) return;
  SysexEntry& entry = row->GetEntry();
  switch (SysexEntryColumn(column)) {
    case SysexEntryColumn::kType: {
      const String* category = GetTemplatesTable().GetKeyAt(uint32_t(id));
      if (category == nullptr || *category == entry.GetType()) return EntryEdited(row, false, false);
      entry.SetType(*category);
      const TemplateNameTable* templates = TemplatesOfCategory(*category);
      const String* first = templates != nullptr ? templates->GetFirstKey() : nullptr;
      if (first != nullptr) {
        entry.SetCommand(*first);
        RememberTemplateChoice(row);
      } else {
        entry.SetCommand(String());
      }
      return EntryEdited(row, true, true);
    }
    case SysexEntryColumn::kCommand: {
      const TemplateNameTable* templates = TemplatesOfCategory(entry.GetType());
      const String* name = templates != nullptr ? templates->GetKeyAt(uint32_t(id)) : nullptr;
      if (name == nullptr || *name == entry.GetCommand()) return EntryEdited(row, false, false);
      entry.SetCommand(*name);
      RememberTemplateChoice(row);
      return EntryEdited(row, true, true);
    }
    case SysexEntryColumn::kWait:
      if (uint32_t(id) == entry.GetWaitTimeMillis()) return EntryEdited(row, false, false);
      entry.SetWaitTimeMillis(uint32_t(id));
      return EntryEdited(row, false, true);
    case SysexEntryColumn::kPort:
      if (id == entry.GetPort()) return EntryEdited(row, false, false);
      entry.SetPort(uint8_t(id));
      return EntryEdited(row, false, true);
    case SysexEntryColumn::kTrackFromTop:
      if (id == 3) {
        entry.SetTrackFromTopSetByUser(false);
      } else {
        entry.SetTrackFromTopMode(id);
        entry.SetTrackFromTopSetByUser(true);
      }
      return EntryEdited(row, false, true);
    case SysexEntryColumn::kEnabled:
      if (!allowDisabling_) return;
      row->setSelected(true);
      GetListWidget()->SetSelectedItemsEnabled(id == 1);
      return;
    default:
      return EntryEdited(row, false, false);
  }
}

void SysexSubcueEditor::FrameMenuItemSelected(int number) {
  // The menu is non-modal: the row is looked up by its position now; a gone row is passed over.
  SysexEntryItem* row = RowAt(frameMenuPosition_);
  if (row != nullptr && number >= 0) {
    OrvListWidget* list = GetListWidget();
    list->BeginBatchUpdate();
    if (number != row->GetEntry().GetFrame() + 1) {
      row->GetEntry().SetFrame(uint8_t(number - 1));
      row->UpdateTexts();
      if (GetSingleSelectedItem() != row) {
        list->clearSelection();
        row->setSelected(true);
      }
      (void)list->EndBatchUpdate(true);
      EmitDataChanged();
    } else {
      (void)list->EndBatchUpdate(true);
    }
  }
  frameMenuPosition_ = -1;
  if (frameMenu_ != nullptr) frameMenu_->hide();
}

}  // namespace msgkit
