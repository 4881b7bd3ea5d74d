// ReelixDeckSubcueEditorFiles.cpp — the deck editor's entries from chosen, dropped and support files, and the deck's track information for them.
#include "editors/ReelixDeckSubcueEditor.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "db/OrvDBObject.h"
#include "editors/DeckEntriesFromDrops.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoreApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <vector>

namespace msgkit {

namespace {

/// Choose mode of the file dialog: one or more existing files.
constexpr int kChooseExistingFiles = 3;
// Type code of the notice that FilesAdded sends to the server once a subcue has gained files.
constexpr uint32_t kDeckFilesNoticeWhat = MakeTypeCode("Cuei");

QString FilesQString(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

// Returns a null reference when the factory yields no set, so the caller passes null on to the
// gateway in that case.
ControlPointAddressSetRef OneAddressSet(const ControlPointAddress& address) {
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (set) set->SetAddress(address);
  return set;
}

/// The one address and value of an answer; false for any other shape.
bool SingleAnswer(const ControlPointAddressSetRef& addresses, const ControlPointValueSetRef& values,
                  ControlPointAddress& address, ControlPointValue& value) {
  // Sizes are checked on both sides before anything is read: an answer with one address and two
  // values is rejected, not cut down to the first.
  uint32_t numValues = 0;
  if (!addresses || !values || addresses->GetSize() != 1 || values->GetSize(numValues) != 0 || numValues != 1) {
    return false;
  }
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses->GetIterator(a) != 0 || !a || values->GetIterator(v) != 0 || !v) return false;
  const ControlPointAddress* first = a->GetNextAddress();
  const ControlPointValue* firstValue = v->GetNextValue();
  if (first == nullptr || firstValue == nullptr) return false;
  // The outputs are written only after both pointers are known to be good, so on false the
  // caller's address and value are untouched.
  address = *first;
  value = *firstValue;
  return true;
}

}  // namespace

// ---- visibility ----

// A hidden editor holds no subscription: the hidden bit takes its address away.
void ReelixDeckSubcueEditor::showEvent(QShowEvent* event) {
  OrvSubcueEditor::showEvent(event);
  ClearFlagBit(1);
}

// Counterpart of showEvent: setting the bit takes the address away while hidden, and clearing it
// on show brings it back.
void ReelixDeckSubcueEditor::hideEvent(QHideEvent* event) {
  OrvSubcueEditor::hideEvent(event);
  SetFlagBit(1);
}

// ---- choosing files ----

void ReelixDeckSubcueEditor::ChooseFilesRequester() {
  FinishPendingEdit(true);
  // Reset on each opening, so a replace request from an earlier dialog cannot leak into this one.
  // ChooseFilesRequesterAssumeReplace relies on this order and sets the flag after the call.
  assumeReplace_ = false;
  // Only one dialog exists at a time. The old one is deleted through the event loop, because this
  // call may still be running beneath one of its signals.
  if (fileDialog_) {
    fileDialog_->hide();
    fileDialog_->deleteLater();
  }
  fileDialog_ = new OrvFileDialog(String("tapx"), QString(), kChooseExistingFiles, this);
  connect(fileDialog_, &OrvFileDialog::FilesSelected, this, &ReelixDeckSubcueEditor::FilesChosen);
  // Must follow the assignment of fileDialog_, since the title update returns at once without a
  // dialog.
  UpdateFileDialogTitle();
  fileDialog_->RereadDir();
  fileDialog_->show();
  const std::vector<ReelixDeckEntryItem*> selected = SelectedRows();
  if (!selected.empty()) {
    QString name = FilesQString(selected.front()->GetEntry().GetFileName());
    // An entry name may end in a slash, which is dropped before the lookup: "clips/" is selected
    // as "clips".
    if (name.endsWith(QLatin1Char('/'))) name.chop(1);
    fileDialog_->SelectFile(name);
  }
}

void ReelixDeckSubcueEditor::ChooseFilesRequesterAssumeReplace() {
  ChooseFilesRequester();
  // Set last, because ChooseFilesRequester clears the flag. FilesChosen then skips the question
  // and replaces directly.
  assumeReplace_ = true;
}

void ReelixDeckSubcueEditor::UpdateFileDialogTitle() {
  if (!fileDialog_) return;
  const ControlPointAddress& address = GetSubscribedAddress();
  QString title;
  if (subcueMode_) {
    title = tr("Choose Tapx Files for subcue");
  } else if (address != ControlPointAddress()) {
    // Address indices count from zero and the title from one: indices 0 and 2 read "Unit 1, Deck
    // 3".
    title = tr("Choose Tapx Files for Unit %1, Deck %2").arg(int(address[3]) + 1).arg(int(address[4]) + 1);
  } else {
    title = tr("Choose Tapx Files (unassigned)");
  }
  fileDialog_->setWindowTitle(title);
}

void ReelixDeckSubcueEditor::FilesChosen(const QStringList& files) {
  if (files.isEmpty()) return;
  const std::vector<ReelixDeckEntryItem*> selected = SelectedRows();
  // With no row selected there is nothing to replace, so the question is skipped. If the flag is
  // set but no row is selected, every file simply becomes a new row.
  if (assumeReplace_ || selected.empty()) {
    ApplyChosenFiles(files, assumeReplace_);
    return;
  }
  // The answer comes back through a signal, so the file names travel with the box in this message.
  // FilesOperationChosen reads them from the same field, in the same order.
  MessageRef context = ObtainMessageFromPool(0);
  if (!context) return;  // the pool has logged
  for (const QString& file : files) {
    if (context->AppendString("!SnKy", String(file.toUtf8().constData())) != 0) return;  // logged
  }
  const QString word = subcueMode_ ? tr("subcue") : tr("deck");
  const QString text =
      selected.size() == 1
          ? tr("An entry is selected in the %1.\n\nDo you want to replace the selected entry, or just add new entries "
               "to the %2?")
                .arg(word, word)
          : tr("%1 entries are selected in the %2.\n\nDo you want to replace the selected entries, or just add new "
               "entries to the %3?")
                .arg(QString::number(selected.size()), word, word);
  auto* box = new OrvMessageBox(true, tr("File Operation Dialog"), text, QMessageBox::Question, QMessageBox::Ok,
                                QMessageBox::Retry | 0x100, 0, this);
  box->setObjectName(QStringLiteral("FileOperationDialog"));
  // Standard buttons are only relabelled here. FilesOperationChosen still sees their codes, Ok for
  // replace and Retry for add, so both places must change together.
  if (QAbstractButton* replace = box->button(QMessageBox::Ok)) replace->setText(tr("Replace Entries"));
  if (QAbstractButton* add = box->button(QMessageBox::Retry)) add->setText(tr("Add New Entries"));
  connect(box, &OrvMessageBox::OptionChosen, this, &ReelixDeckSubcueEditor::FilesOperationChosen);
  box->Go(0, 0, context);
}

void ReelixDeckSubcueEditor::FilesOperationChosen(int button, const MessageRef& message) {
  if (!message || button < 0) return;
  QStringList files;
  String file;
  // Reading past the last string returns an error, which ends the loop.
  for (uint32_t i = 0; message->ReadString("!SnKy", i, file) == 0; ++i) files.append(FilesQString(file));
  // A button other than these two changes nothing, and the selection stays as it was.
  if (button == QMessageBox::Ok) {
    ApplyChosenFiles(files, true);
  } else if (button == QMessageBox::Retry) {
    ApplyChosenFiles(files, false);
  }
}

void ReelixDeckSubcueEditor::ApplyChosenFiles(QStringList files, bool replaceSelected) {
  // Files go one to a row until either runs out. With three rows and five files, three rows are
  // renamed and two new rows follow; with three rows and two files, the third row stays selected
  // and the dialog reopens for it.
  if (replaceSelected) {
    // Rows in the order they were selected, which is the order the files go to them.
    for (QTreeWidgetItem* item : GetListWidget()->selectedItems()) {
      auto* row = dynamic_cast<ReelixDeckEntryItem*>(item);
      if (row == nullptr) continue;
      if (files.isEmpty()) break;
      // Only the file name changes; the entry object and its ID stay in place.
      row->GetEntry().SetFileName(EntryFileNameFromPath(files.takeFirst()));
      // Deselecting marks the row as served, so SelectedRows below returns just those still
      // waiting for a file.
      row->setSelected(false);
    }
  }
  // Answers are matched to rows by ID, so one still under way for a replaced file would otherwise
  // write its details into the renamed row.
  CancelTrackInfoRequests();
  if (files.isEmpty()) {
    // The dialog opens again, once this event is done, for the rows still selected.
    if (!SelectedRows().empty()) {
      QTimer::singleShot(0, this, &ReelixDeckSubcueEditor::ChooseFilesRequesterAssumeReplace);
    }
  } else {
    (void)AddEntriesForFiles(files, nullptr, nullptr);
  }
  FilesAdded();
  Q_EMIT LayoutChanged();
}

// ---- rows from files ----

ControlPointAddress ReelixDeckSubcueEditor::TrackInfoAddress() const {
  // The last index is the unit, not the deck. The same address is used to ask and to check the
  // answer, so an answer for a unit the editor has since left is not taken.
  return ControlPointAddress(component::kReelix, component::kTrack, component::kPath, component::kLabel,
                             GetSubscribedAddress()[3]);
}

int32_t ReelixDeckSubcueEditor::AddEntriesForFiles(const QStringList& files, const int64_t* lengths,
                                                    const uint8_t* channelCounts) {
  // A new batch gives up the previous one, including answers already received but not yet applied;
  // those rows keep the values they have.
  CancelTrackInfoRequests();
  OrvListWidget* list = GetListWidget();
  // Only an editor bound to a deck has a unit to ask; subcues and unbound editors get rows without
  // track information.
  const bool asksDeck = !subcueMode_ && GetSubscribedAddress() != ControlPointAddress();
  int32_t made = 0;
  ReelixDeckEntryItem* last = nullptr;
  list->BeginBatchUpdate();
  for (qsizetype i = 0; i < files.size(); ++i) {
    // Looked up afresh for each file, since the row made in the previous round has taken its ID.
    const uint8_t id = FirstFreeEntryId();
    // Running out of IDs keeps the rows already made and drops the rest: with five files and three
    // added, the log says 2 of 5.
    if (id == kNoFreeEntryID) {
      (void)WriteLogLine(kLogError,
                         "ReelixDeckSubcueEditor: every entry ID of the deck is in use; %u of %u files not added\n",
                         unsigned(files.size() - i), unsigned(files.size()));
      break;
    }
    auto* row = new ReelixDeckEntryItem(this, list, id);
    ReelixDeckEntry& entry = row->GetEntry();
    entry.SetFileName(EntryFileNameFromPath(files[i]));
    // A missing or zero count falls back to one channel: counts of 2 and 0 give 2 and 1.
    const int32_t count = channelCounts != nullptr && channelCounts[i] >= 1 ? channelCounts[i] : 1;
    entry.GetChannels() = FindFreeSendChannels(count, 0);
    // The mode depends on whether counts were supplied at all, so a row whose own count was 0 is
    // still fixed, at one channel.
    entry.SetChannelCountMode(channelCounts != nullptr ? kChannelCountFixed : kChannelCountOpen);
    if (lengths != nullptr) entry.SetLengthHint(lengths[i]);
    row->UpdateTexts(false);
    last = row;
    ++made;
    if (!asksDeck) continue;
    const String key = String(kTrackInfoKeyPrefix) + entry.GetFileName();
    // Registered before the request goes out, so that an answer can be traced to its row however
    // soon it arrives.
    if (pendingTrackInfo_.PutValue(key, id) != 0) continue;  // the table has logged
    // A request that failed must not stay pending: TrackInfoReceived applies nothing until the
    // table is empty, so a leftover key would hold back the whole batch.
    if (GetGatewayInUse()->RequestKeyedValues(key, OneAddressSet(TrackInfoAddress()), 0, this) != 0) {
      (void)pendingTrackInfo_.RemoveEntry(key);
    }
  }
  (void)list->EndBatchUpdate(true);
  if (last != nullptr) list->scrollToItem(last);
  return made;
}

// Common ending for every way of adding files. The duration update here costs little after the one
// in EmitDataChanged, as unchanged addresses return early.
void ReelixDeckSubcueEditor::FilesAdded() {
  UpdateAllReelixDeckEntries();
  UpdateButtons();
  EmitDataChanged();
  UpdateDurationSubscriptions();
  if (!subcueMode_) return;
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  MessageRef notice = ObtainMessageFromPool(kDeckFilesNoticeWhat);
  if (gateway == nullptr || !notice) return;
  char path[64];
  // Subcue 12 is announced as "default/subcues/12/scd".
  snprintf(path, sizeof(path), "default/subcues/%i/scd", int(GetSubcueID()));
  if (notice->AppendString("!SnKy", String(path)) != 0) return;  // logged
  (void)gateway->SendMessageToServer(notice, nullptr);             // the link logs a failed send
}

// Returns 0 when the data is accepted and -1 when not. With execute false it only answers that
// question and changes nothing. The order matters: data with URLs is treated as files even if it
// also carries a message.
int32_t ReelixDeckSubcueEditor::HandleMimeData(const QMimeData* data, bool execute) {
  if (data->hasUrls()) {
    if (execute) (void)AddDroppedFiles(data);
    return 0;
  }
  if (HandleSupportFileDrop(execute, data)) return 0;
  const DragPayload payload(true, data);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return -1;
  // A dragged deck (a deck strip's archive) is restored as a value.
  if (message->what == kSubscriberArchiveTypeCode && HasAddressText(payload.GetDescription())) {
    return execute ? RestoreFromMessage(*message, 0) : 0;
  }
  if (message->what != kReelixDeckDataTypeCode) return -1;
  ReelixDeckData dropped;
  // Parsed on a trial run too, so deck data that cannot be read is refused before the drop.
  if (dropped.SetFromMessage(*message) != 0) return -1;
  if (execute) {
    (void)LoadDeckData(dropped, false, false, false);
    EmitDataChanged();
  }
  return 0;
}

// True means the data was recognised as support files, not that rows were made; HandleMimeData
// then looks no further.
bool ReelixDeckSubcueEditor::HandleSupportFileDrop(bool execute, const QMimeData* data) {
  const DragPayload payload(execute, data);
  MessageRef message;
  int32_t modifiers = 0;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return false;
  // Support-file headers travel as fields of their kind's code, or as their archives.
  bool headers = false;
  MessageFieldIterator it = message->IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr && !headers; name = it.NextName()) {
    uint32_t type = 0;
    if (message->DescribeField(*name, &type, nullptr, nullptr) != 0) continue;
    MessageRef archive;
    // For message fields only the first item is examined; one header in any field settles the
    // matter and ends the loop.
    headers = type == kOrvSupportFileHeaderTypeCode ||
              (type == kMessageTypeCode && message->ReadMessage(*name, 0, archive) == 0 && archive &&
               archive->what == kOrvSupportFileHeaderTypeCode);
  }
  if (!headers) return false;
  if (!execute || !data->hasText()) return true;
  QStringList files;
  // Each text line holds tab-separated columns with the file name in the second: "a, tab, b.tapx"
  // adds b.tapx. Lines with no second column, or an empty one, are skipped.
  for (const QString& line : data->text().split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() > 1 && !fields[1].isEmpty()) files.append(fields[1]);
  }
  if (AddEntriesForFiles(files, nullptr, nullptr) > 0) FilesAdded();
  return true;
}

int32_t ReelixDeckSubcueEditor::AddDroppedFiles(const QMimeData* data) {
  const QStringList files = GetDroppedFileNames(data, 1);
  const qsizetype n = files.size();
  // Hints count only when they hold exactly one value per file: anything else is not
  // the browser's and is not read.
  std::vector<int64_t> lengths;
  std::vector<uint8_t> counts;
  const QByteArray lengthHint = data->data(QString::fromLatin1(kDeckLengthsHintMimeType));
  // A missing hint reads as zero bytes, which would match a drop of zero files, hence the test on
  // n. Two files need exactly 16 bytes here and 2 bytes in the channel hint.
  if (n > 0 && lengthHint.size() == n * 8) {
    lengths.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
      uint64_t value = 0;
      // Each length is eight bytes, lowest first, so the loop starts at the top byte. Bytes 10 27
      // hex followed by six zeros give 0x2710, or 10000.
      for (int b = 7; b >= 0; --b) value = (value << 8) | uint8_t(lengthHint[i * 8 + b]);
      lengths[size_t(i)] = int64_t(value);
    }
  }
  const QByteArray countHint = data->data(QString::fromLatin1(kDeckChannelsHintMimeType));
  if (n > 0 && countHint.size() == n) counts.assign(countHint.begin(), countHint.end());
  // The hints are independent of each other. A null pointer tells AddEntriesForFiles that the hint
  // is absent, which leaves the length unset or the channel count open.
  const int32_t made = AddEntriesForFiles(files, lengths.empty() ? nullptr : lengths.data(),
                                          counts.empty() ? nullptr : counts.data());
  if (made > 0) FilesAdded();
  return made;
}

// ---- track information ----

void ReelixDeckSubcueEditor::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                 const ControlPointValueSetRef& values) {
  // Taking the key out first is what lets TrackInfoReceived see whether this was the last answer.
  // An answer to a cancelled request finds no key and is ignored.
  uint8_t id = 0;
  if (pendingTrackInfo_.RemoveEntry(key, &id) == 0) {
    TrackInfoReceived(id, addresses, values);
  } else if (subcueMode_ && key == UpdateSubcueKey()) {
    UpdateSubcueAnswered(addresses, values);
  }
}

// Both tables are emptied together, as answers already held are worth applying only as part of
// their complete batch.
void ReelixDeckSubcueEditor::CancelTrackInfoRequests() {
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  Hashtable<String, uint8_t>::Iterator it(pendingTrackInfo_);
  const String* key = nullptr;
  uint8_t* id = nullptr;
  while (it.GetNextKeyAndValue(key, id) == 0) (void)gateway->CancelKeyedValues(*key, this);  // gone either way
  pendingTrackInfo_.Clear();
  receivedTrackInfo_.Clear();
}

void ReelixDeckSubcueEditor::TrackInfoReceived(uint8_t id, const ControlPointAddressSetRef& addresses,
                                               const ControlPointValueSetRef& values) {
  ControlPointAddress address;
  ControlPointValue value;
  // An unusable answer stores nothing but still counts as arrived, so the rest of the batch is not
  // held up by it.
  if (SingleAnswer(addresses, values, address, value) && address == TrackInfoAddress() &&
      value.GetType() == kValueTypeMessage && value.GetMessage()) {
    // Decompression is capped at the body limit; a bomb gives null, not an allocation.
    const MessageRef plain = DecompressMessage(value.GetMessage());
    ReelixDeckData info;
    // The answer must describe exactly one track. It is stored under the row's ID; the ID inside
    // the answer is not used.
    if (plain && info.SetFromMessage(*plain) == 0 && info.GetEntries().GetNumItems() == 1) {
      ReelixDeckData::EntryTable::Iterator it(info.GetEntries());
      const uint8_t* key = nullptr;
      ReelixDeckEntryRef* entry = nullptr;
      if (it.GetNextKeyAndValue(key, entry) == 0 && entry != nullptr && *entry &&
          receivedTrackInfo_.PutValue(id, *entry) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      }
    }
  }
  // Everything waits for the last answer, so channels are reassigned once for the batch. Of three
  // requests, the first two answers are only stored and the third applies them all.
  if (!pendingTrackInfo_.IsEmpty() || receivedTrackInfo_.IsEmpty()) return;
  ReelixDeckData data;
  // Starts from the rows as they are now, so edits made while the answers were under way are kept.
  if (WriteDeckData(data, GetRows()) != 0) return;
  ReelixDeckData::TrackCountTable counts;
  Hashtable<uint8_t, ReelixDeckEntryRef>::Iterator it(receivedTrackInfo_);
  const uint8_t* infoId = nullptr;
  ReelixDeckEntryRef* info = nullptr;
  while (it.GetNextKeyAndValue(infoId, info) == 0) {
    if (counts.PutValue(*infoId, int32_t((*info)->GetChannels().GetNumItems())) != 0) return;  // logged
    ReelixDeckEntryRef target;
    // The row may have been removed since the request; its information is then skipped.
    if (data.GetEntries().ReadValue(*infoId, target) != 0 || !target) continue;
    target->SetPlayAt((*info)->GetPlayAt());
    // Zero or a negative length counts as unknown and leaves the present hint, perhaps one from
    // the drop, in place.
    if ((*info)->GetLengthHint() > 0) target->SetLengthHint((*info)->GetLengthHint());
  }
  receivedTrackInfo_.Clear();
  // If reassignment fails, the data is not loaded back and no change is announced.
  if (counts.IsEmpty() || data.ReassignChannels(counts) != 0) return;
  (void)LoadDeckData(data, true, false, false);
  EmitDataChanged();
}

}  // namespace msgkit
