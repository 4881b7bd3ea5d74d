// ReelixDeckSubcueEditorReplace.cpp — the deck editor's search and replace in entry file names: in its rows, or by the cue server in every deck subcue.
#include "editors/ReelixDeckSubcueEditor.h"

#include "editors/ReplaceDialog.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"

#include <QCoreApplication>

namespace msgkit {

namespace {

constexpr uint32_t kReplaceDeckFilesWhat = MakeTypeCode("Cuef");
constexpr const char* kAllSubcueData = "default/subcues/*/scd";

}  // namespace

void ReelixDeckSubcueEditor::SearchAndReplaceFileNamesRequester() {
  if (replaceDialog_ == nullptr) {
    replaceDialog_ = new ReplaceDialog(subcueMode_, this, Qt::Dialog);
    connect(replaceDialog_, &ReplaceDialog::Go, this, &ReelixDeckSubcueEditor::DoReplace);
  }
  const std::vector<ReelixDeckEntryItem*> selected = SelectedRows();
  if (!selected.empty()) {
    const String& name = selected.front()->GetEntry().GetFileName();
    replaceDialog_->SetText(QString::fromUtf8(name.Cstr(), int(name.Length())));
  }
  (void)ShowAndRaiseWindow(replaceDialog_);
}

void ReelixDeckSubcueEditor::DoReplace() {
  if (replaceDialog_ == nullptr) return;
  replaceDialog_->hide();
  const String find(replaceDialog_->ReplaceText().toUtf8().constData());
  const String replacement(replaceDialog_->WithText().toUtf8().constData());
  // Nothing to find matches nowhere: no name changes and nothing goes to the server.
  if (find.Length() == 0) return;
  const int32_t scope = replaceDialog_->Scope();
  if (scope == kReplaceScopeAll || scope == kReplaceScopeSelected) {
    OrvListWidget* list = GetListWidget();
    bool matched = false;
    list->BeginBatchUpdate();
    for (ReelixDeckEntryItem* row : scope == kReplaceScopeAll ? GetRows() : SelectedRows()) {
      String name = row->GetEntry().GetFileName();
      if (name.Length() == 0 || name.FindText(find) < 0) continue;
      if (name.ReplaceOccurrences(find, replacement) <= 0) continue;  // out of memory: the name stays
      row->GetEntry().SetFileName(name);
      row->UpdateTexts();
      matched = true;
    }
    (void)list->EndBatchUpdate(true);
    if (matched) EmitDataChanged();
    return;
  }
  if (scope != kReplaceScopeProject || !subcueMode_) return;
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  MessageRef command = ObtainMessageFromPool(kReplaceDeckFilesWhat);
  if (gateway == nullptr || !command || command->AppendString("!SnKy", String(kAllSubcueData)) != 0 ||
      command->AppendString("oldstr", find) != 0 || command->AppendString("newstr", replacement) != 0) {
    return;  // the pool or the Message has logged
  }
  const QByteArray title = QCoreApplication::translate("ReelixDeckSubcueEditor", "Global File Name Replace").toUtf8();
  gateway->BeginBatch(title.constData());
  (void)gateway->SendMessageToServer(command, nullptr);  // the link logs a failed send
  (void)gateway->EndBatch();
}

}  // namespace msgkit
