// SupportFileHeadersTableWidget.cpp — support file columns, import and export of local files, duplicate-name marks.
#include "windows/admin/SupportFileHeadersTableWidget.h"

#include "db/OrvSupportFileHeader.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "util/SettingsStore.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

namespace msgkit {
namespace {

// Shows support files as table rows and moves their contents between local disk and the server.
// Column overrides answer for the file size themselves and translate other columns to the base
// table's numbers. An import, whether from the dialog or a drop, compresses the chosen files one
// by one in ImportFilesChosen, and ImportOneFile then sends a header and its content. An export
// takes two steps: ExportDirectoryChosen requests the selected nodes and notes the folder, and
// NodeTreeReceived expands the reply and writes the files there. The ids kept by ObjectUpdated and
// ObjectRemoved serve both the lookup by name on import and the duplicate marks that
// NodeUpdatesDone rebuilds.
constexpr int32_t kSupportFileNoStandardColumn = kNumStandardTableColumns;
constexpr int32_t kSupportImportLevel = 9;
constexpr const char* kExportTreeId = "export";
constexpr const char* kSupportFilesFolder = "default/sfiles";

// Gives null for a null object as well as for one of another type, so callers need a single check.
const OrvSupportFileHeader* AsSupportFile(const OrvDBObject* object) {
  return dynamic_cast<const OrvSupportFileHeader*>(object);
}

// The independent block of an empty file: the codec makes none for no bytes, but an
// empty file still stores a block that records 0 bytes.
ByteBufferRef MakeEmptyBlock() {
  // Zero-initialising matters: deflateInit reads the allocator fields, and null there selects
  // zlib's own allocator.
  z_stream stream{};
  if (deflateInit(&stream, kSupportImportLevel) != Z_OK) return ByteBufferRef();
  // With no input, deflate emits just the zlib header and an empty stored block, so 64 bytes are
  // ample.
  uint8_t out[64];
  stream.next_in = nullptr;
  stream.avail_in = 0;
  stream.next_out = out;
  stream.avail_out = sizeof(out);
  // A sync flush pushes out all pending output without ending the stream. deflateEnd then reports
  // the stream as unfinished, which is expected here, so its result is dropped and this status
  // alone decides.
  const int status = deflate(&stream, Z_SYNC_FLUSH);
  const uint32_t produced = uint32_t(sizeof(out) - stream.avail_out);
  (void)deflateEnd(&stream);
  if (status != Z_OK) return ByteBufferRef();
  ByteBufferRef block = ObtainByteBufferFromPool(ZlibBlockCodec::kBlockHeaderBytes + produced);
  if (!block) return ByteBufferRef();
  uint8_t* bytes = block->GetBuffer();
  const uint32_t magic = ZlibBlockCodec::kIndependentBlockMagic;
  // The block header is written byte by byte, lowest byte first, so its layout doesn't depend on
  // the machine's byte order. The four bytes after the magic hold the expanded size, here 0, which
  // NodeTreeReceived later reads through ExpandedSize to recognise an empty file.
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(magic >> (8 * i));
  for (int i = 4; i < 8; ++i) bytes[i] = 0;
  memcpy(bytes + ZlibBlockCodec::kBlockHeaderBytes, out, produced);
  return block;
}

// The text after the last "/" or "\"; "" for names that would leave the folder.
QString LastPathComponent(const QString& name) {
  // Both separators count, because a name may have been stored from another platform: "a/b\c.txt"
  // gives "c.txt". With no separator the cut is -1 and the whole name is kept; a name ending in a
  // separator gives "", which the export skips.
  const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const QString last = name.mid(cut + 1);
  if (last == QLatin1String(".") || last == QLatin1String("..")) return QString();
  return last;
}

// Writes until nothing is left, since write() may accept fewer bytes than asked. For 0 bytes it
// succeeds without touching the pointer, which is null when an empty file is exported.
bool WriteAll(int fd, const uint8_t* bytes, uint32_t numBytes) {
  while (numBytes > 0) {
    const ssize_t written = write(fd, bytes, numBytes);
    // A signal that arrives before any byte was written is no failure; the same range is tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, otherwise the loop could spin without progress.
    if (written <= 0) return false;
    bytes += written;
    numBytes -= uint32_t(written);
  }
  return true;
}

}  // namespace

SupportFileHeadersTableWidget::SupportFileHeadersTableWidget(IAutomationUpdateGateway* automationGateway,
                                                             IAutomationUpdateGateway* hostGateway, bool readOnly,
                                                             QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Support File"), tr("Support Files"), true, automationGateway, hostGateway,
                     readOnly, parent, kColumnId),
      duplicateColor_(255, 200, 200, 255) {
  // The dark scheme draws white text: a darker red keeps it readable.
  if (IsDarkColorSchemeEnabled() != 0) duplicateColor_ = duplicateColor_.darker(180);
  duplicateIds_.reserve(7);
  Message settings;
  int64_t limit = 0;
  // The limit changes only when the setting loads, has the field and is positive. Without the last
  // test a negative value would turn into an enormous limit in the unsigned cast below; zero would
  // refuse any file with content.
  if (LoadMessageFromRegistry(kSupportImportLimitKey, settings) == 0 && settings.ReadInt64("maxbytes", limit) == 0 &&
      limit > 0) {
    maxImportBytes_ = uint64_t(limit);
  }
}

SupportFileHeadersTableWidget::~SupportFileHeadersTableWidget() { duplicateIds_.clear(); }

// Translates this table's column numbers to the base table's, so overrides can hand standard
// columns on. Calling the base with an untranslated number could address a different column.
int32_t SupportFileHeadersTableWidget::ToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnId: return kTableColumnId;
    case kColumnName: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    case kColumnCreated: return kTableColumnCreated;
    case kColumnModified: return kTableColumnModified;
    case kColumnEnabled: return kTableColumnEnabled;
    case kColumnLocked: return kTableColumnLocked;
    // The file size column and unknown numbers map to the count of standard columns, one past the
    // last of them, so they aren't taken for a standard column.
    default: return kSupportFileNoStandardColumn;
  }
}

OrvDBObject* SupportFileHeadersTableWidget::CreateObject() const {
  auto* header = new (std::nothrow) OrvSupportFileHeader();
  // The caller gets null after the warning and has to check for it.
  if (header == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return header;
}

QMenu* SupportFileHeadersTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  // A read-only table gets the plain menu, without any of the entries below, export included.
  if (IsReadOnly()) return menu;
  const QString ellipsis = GetSymbolText(11, fontMetrics());
  AddMenuAction(menu, tr("&Import Files") + ellipsis, this, &SupportFileHeadersTableWidget::NewItemRequested,
                QKeySequence(tr("Ctrl+I", "SupportFileHeader|Import")), kMenuImport);
  AddMenuAction(menu, tr("&Export Selected Files") + ellipsis, this,
                &SupportFileHeadersTableWidget::ExportItemRequested,
                QKeySequence(tr("Ctrl+E", "SupportFileHeader|Export")), kMenuExport);
  AddMenuAction(menu, tr("&Duplicate File"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(),
                kMenuDuplicate);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete File"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), kMenuDelete);
  // UpdateControlMenu finds its menu through sender(), so it has to be connected to the menu's own
  // signal. The selection may change between two openings, hence the update at each one.
  connect(menu, &QMenu::aboutToShow, this, &SupportFileHeadersTableWidget::UpdateControlMenu);
  return menu;
}

void SupportFileHeadersTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection,
                                                         const std::vector<QMenu*>& menus) {
  // Export sits second, so the base's rules by position would make Duplicate ask for a
  // deletable file and Delete for a recallable one (a locked file could be deleted).
  EnableMenuItemsByActionId(selection, menus);
  // Set after the base's pass so that this rule has the last word: export needs nothing but a
  // selection, whatever the state of the selected files.
  for (QMenu* menu : menus) SetMenuActionEnabled(menu, kMenuExport, selection.HasItems());
}

void SupportFileHeadersTableWidget::UpdateControlMenu() {
  auto* menu = qobject_cast<QMenu*>(sender());
  // sender() is null when the slot is called directly rather than by a signal; nothing is updated
  // then.
  if (menu == nullptr) return;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  SetMenuActionEnabled(menu, kMenuExport, !selection.IsEmpty());
}

void SupportFileHeadersTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  if (column == kColumnFileSize) {
    out = tr("File Size");
    return;
  }
  OrvTableWidget::GetColumnTitle(out, ToStandardColumn(column));
}

bool SupportFileHeadersTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified;
}

void SupportFileHeadersTableWidget::GetCellText(QString& out, int32_t column, int32_t id,
                                                const OrvDBObject* object) const {
  // Cleared first, so a row whose object is missing or of another type shows an empty size rather
  // than leftover text.
  out.clear();
  if (column != kColumnFileSize) {
    OrvTableWidget::GetCellText(out, ToStandardColumn(column), id, object);
    return;
  }
  const OrvSupportFileHeader* header = AsSupportFile(object);
  if (header != nullptr) out = tr("%1 bytes").arg(header->GetExpandedSizeHint());
}

Qt::Alignment SupportFileHeadersTableWidget::GetColumnAlignment(int32_t column) const {
  if (column == kColumnFileSize) return Qt::AlignRight | Qt::AlignVCenter;
  return OrvTableWidget::GetColumnAlignment(ToStandardColumn(column));
}

QHeaderView::ResizeMode SupportFileHeadersTableWidget::GetColumnResizeMode(int32_t column) const {
  // The size column takes up the width that the other columns leave.
  if (column == kColumnFileSize) return QHeaderView::Stretch;
  return GetStandardColumnResizeMode(ToStandardColumn(column));
}

int32_t SupportFileHeadersTableWidget::SetCellFromText(int32_t column, OrvDBObject& object,
                                                       const QString& text) const {
  if (column != kColumnFileSize) return OrvTableWidget::SetCellFromText(ToStandardColumn(column), object, text);
  auto* header = dynamic_cast<OrvSupportFileHeader*>(&object);
  // The one failure of this branch is an object of the wrong type; unreadable text still succeeds
  // and stores 0.
  if (header == nullptr) return -1;
  const QString trimmed = text.trimmed();
  int digits = 0;
  while (digits < trimmed.size() && trimmed[digits].isDigit()) ++digits;
  bool ok = false;
  // Only the leading digits count, which lets the text made by GetCellText be read back: "1234
  // bytes" gives 4 digits and 1234. "abc" leaves an empty string, whose conversion fails and gives
  // 0. "4294967296" converts, but is one more than 32 bits hold, so it gives 0 as well.
  const qulonglong value = trimmed.left(digits).toULongLong(&ok);
  header->SetExpandedSizeHint(ok && value <= 0xFFFFFFFFull ? uint32_t(value) : 0);
  return 0;
}

void SupportFileHeadersTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnId: out = QStringLiteral("19999"); return;
    case kColumnFileSize: out = tr("%1 bytes").arg(8888888); return;
    case kColumnComment: out = tr("This is a nice comment"); return;
    case kColumnCreated:
    case kColumnModified: out = QStringLiteral("5555/55/55 55:55:55"); return;
    case kColumnEnabled: out = tr("Disabled"); return;
    case kColumnLocked: out = tr("Unlocked"); return;
    default: OrvTableWidget::GetColumnSizingText(out, ToStandardColumn(column));
  }
}

bool SupportFileHeadersTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  // The size describes the stored content and is set by the import; a typed value would no longer
  // match it.
  if (column == kColumnFileSize) return false;
  return OrvTableWidget::IsCellEditable(row, ToStandardColumn(column));
}

int32_t SupportFileHeadersTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                                    const OrvDBObject* object2, int32_t column,
                                                    const QString* text) const {
  if (column != kColumnFileSize) {
    return OrvTableWidget::CompareItems(id1, object1, id2, object2, ToStandardColumn(column), text);
  }
  const OrvSupportFileHeader* a = AsSupportFile(object1);
  const OrvSupportFileHeader* b = AsSupportFile(object2);
  // Without two support files there is nothing to compare, so they count as equal.
  if (a == nullptr || b == nullptr) return 0;
  const uint32_t first = a->GetExpandedSizeHint();
  const uint32_t second = b->GetExpandedSizeHint();
  // Sizes are compared as numbers, since as text "1000 bytes" would sort before "200 bytes".
  // Subtracting instead would wrap around on unsigned values: 5 minus 10 is a huge positive
  // number.
  return first < second ? -1 : (first > second ? 1 : 0);
}

void SupportFileHeadersTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index,
                                                           const OrvDBObject* object, bool& handled) const {
  OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
  // Comes after the base's choice, so the duplicate mark overrides whatever colour the base
  // picked.
  if (duplicateIds_.count(GetRowID(index.row())) > 0) out = duplicateColor_;
}

// --- Objects in the order received, duplicate names ---

void SupportFileHeadersTableWidget::ObjectUpdated(int32_t id, const OrvDBObject* object) {
  (void)object;
  // The set keeps the list free of repeats, and a changed object keeps its first place: updates
  // for 5, 9 and 5 again give the order 5, 9. The set and the list must hold the same ids.
  if (received_.insert(id).second) receivedOrder_.push_back(id);
}

void SupportFileHeadersTableWidget::ObjectRemoved(int32_t id, const OrvDBObject* object) {
  (void)object;
  // The base table calls this for the old version of a changed object too; only a
  // removed object is gone from the table by now.
  if (FindRowItem(id) != nullptr || received_.erase(id) == 0) return;
  // The find can't miss, because the id was just taken out of the set that mirrors this list. If
  // the two ever differed, erase would be given the end iterator, which is undefined behaviour.
  receivedOrder_.erase(std::find(receivedOrder_.begin(), receivedOrder_.end(), id));
}

std::vector<int32_t> SupportFileHeadersTableWidget::GetIdsInReceivedOrder() const {
  std::vector<int32_t> out;
  for (const int32_t id : receivedOrder_) {
    // An id may be noted without having a row at this moment; such ids are left out but keep their
    // place in the list.
    if (FindRowItem(id) != nullptr) out.push_back(id);
  }
  return out;
}

// When several files share a name, the one received first wins, so an import replaces that one.
// Returns -1 when no row has the name.
int32_t SupportFileHeadersTableWidget::FindIdByName(const String& name) const {
  for (const int32_t id : receivedOrder_) {
    const OrvDBObject* object = FindRowItem(id);
    if (object != nullptr && object->GetName() == name) return id;
  }
  return -1;
}

void SupportFileHeadersTableWidget::RepaintRowOf(int32_t id) { InvalidateCellById(id, -1); }

void SupportFileHeadersTableWidget::NodeUpdatesDone() {
  // The marks are rebuilt from scratch, because renaming or removing one file can change the mark
  // of another row. The first pass counts names, the second marks ids: with names A, B, A, the
  // count of A is 2 and both A rows are marked, while B stays plain.
  std::unordered_map<std::string, int32_t> counts;
  std::vector<std::pair<int32_t, std::string>> names;
  for (const int32_t id : receivedOrder_) {
    const OrvDBObject* object = FindRowItem(id);
    if (object == nullptr) continue;
    names.emplace_back(id, std::string(object->GetName().Cstr()));
    ++counts[names.back().second];
  }
  if (!duplicateIds_.empty()) {
    // Rows marked last time are repainted too; otherwise a file whose namesake has gone would keep
    // its colour on screen.
    for (const int32_t id : duplicateIds_) RepaintRowOf(id);
    duplicateIds_.clear();
  }
  for (const auto& entry : names) {
    if (counts[entry.second] < 2) continue;
    duplicateIds_.insert(entry.first);
    RepaintRowOf(entry.first);
  }
  OrvTableWidget::NodeUpdatesDone();
}

// --- Dialogs ---

void SupportFileHeadersTableWidget::NewItemRequested() {
  // The dialog is made on first use and then kept, so the signal is connected once; connecting it
  // on each request would import the chosen files several times. Later openings reread the
  // directory, whose files may have changed meanwhile.
  if (importDialog_ == nullptr) {
    importDialog_ = new OrvFileDialog(String("importsupport"), QString(), 3, this);
    importDialog_->setWindowTitle(tr("Choose Files to Import into Project"));
    connect(importDialog_, &OrvFileDialog::FilesSelected, this, &SupportFileHeadersTableWidget::ImportFilesChosen);
  } else {
    importDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(importDialog_);
}

void SupportFileHeadersTableWidget::ExportItemRequested() {
  // Works like the import dialog: made once, connected once and reread on later openings. Here the
  // choice is the target folder.
  if (exportDialog_ == nullptr) {
    exportDialog_ = new OrvFileDialog(String("exportsupport"), QString(), 4, this);
    exportDialog_->setWindowTitle(tr("Choose Directory to save exported file(s) to"));
    connect(exportDialog_, &OrvFileDialog::FilesSelected, this,
            &SupportFileHeadersTableWidget::ExportDirectoryChosen);
  } else {
    exportDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(exportDialog_);
}

// --- Import ---

int32_t SupportFileHeadersTableWidget::ImportOneFile(const String& name, uint32_t size, const MessageRef& content) {
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  // The name alone decides between replacing a file and adding one, and only objects already
  // received are searched.
  const int32_t existing = FindIdByName(name);
  if (existing >= 0) {
    const OrvDBObject* current = FindRowItem(existing);
    OrvSupportFileHeader copy;
    MessageRef archive = GetMessageFromPool();
    // The table's object is const, so the change is made on a copy, passed through a message to
    // carry over its other properties, such as the comment.
    if (current == nullptr || !archive || current->SaveToMessage(*archive) != 0 || copy.SetFromMessage(*archive) != 0) {
      return -1;
    }
    copy.SetExpandedSizeHint(size);
    // The header goes first, and if it is refused the old content stays in place, so a failed edit
    // doesn't pair the old header with new content.
    if (CommitCellEdit(existing, copy) != 0) return -1;
    String path;
    GetObjectPath(path, existing);
    // The content lives in the "sfd" child of the header's node, the same place from which
    // NodeTreeReceived reads it on export.
    return gateway->SetNodeData(path + "/sfd", content, 0, nullptr, nullptr);
  }
  // A new file's content names its header by the id the server gives it in this batch;
  // without the start ping neither is sent.
  if (PingAutoBegin(GetDefaultNewItemName()) != 0) return -1;
  OrvSupportFileHeader header;
  header.SetName(name);
  header.SetExpandedSizeHint(size);
  const int32_t inserted = MakeInsertMessage(header, -1, QString());
  (void)gateway->PingServer(String("end_auto"), this);
  // Tested only after the "end_auto" ping, so what PingAutoBegin opened is closed even when the
  // insert fails.
  if (inserted != 0) return -1;
  // The new id isn't known here, so a token for the id last generated in the folder takes its
  // place in the path. This has to follow its own insert before another one is made in the same
  // folder, or the content would end up under the wrong header.
  const String contentPath =
      String(kSupportFilesFolder) + "/" + MakeLastGeneratedIDToken(String(kSupportFilesFolder)) + "/sfd";
  return gateway->SetNodeData(contentPath, content, 0, nullptr, nullptr);
}

void SupportFileHeadersTableWidget::ImportFilesChosen(const QStringList& paths) {
  if (paths.isEmpty()) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  // From here to EndBatch the loop leaves a failed file with continue, not return; an early return
  // would leave the batch open.
  gateway->BeginBatch(paths.size() == 1 ? "Import Support File" : "Import Support Files");
  ZlibBlockCodec codec(kSupportImportLevel);
  QStringList failed;
  bool anyTooLarge = false;
  for (const QString& path : paths) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      failed.append(path);
      continue;
    }
    // Files above the limit (or above what a header records) are refused unread.
    const uint64_t limit = std::min<uint64_t>(maxImportBytes_, 0x7FFFFFFFu);
    // Asking for one byte more than allowed shows that a file is too large without relying on its
    // reported size, and bounds the memory used. With a limit of 1000, a file of 5000 bytes yields
    // 1001, which is refused, while one of exactly 1000 bytes passes.
    const QByteArray bytes = file.read(qint64(limit) + 1);
    if (uint64_t(bytes.size()) > limit) {
      anyTooLarge = true;
      failed.append(path);
      continue;
    }
    // A read that fails midway may still return the bytes it got. Without this check a truncated
    // file would be stored as if it were complete.
    if (file.error() != QFileDevice::NoError) {
      failed.append(path);
      continue;
    }
    // An empty file takes its own path because the codec returns nothing for it, which would look
    // like a failure below. The cast to 32 bits loses nothing, as the size was held to 0x7FFFFFFF
    // above.
    const ByteBufferRef block =
        bytes.isEmpty() ? MakeEmptyBlock()
                        : codec.CompressBlock(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              uint32_t(bytes.size()), true);
    MessageRef content = GetMessageFromPool(0);
    if (!block || !content || content->AppendFlatReference("filedata", FlatCountableRef(block)) != 0) {
      failed.append(path);
      continue;
    }
    // Only the last part of the local path becomes the file's name; Qt uses "/" in paths on every
    // platform. Without a slash the cut is -1 and the whole text is taken.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const String name(path.mid(cut + 1).toUtf8().constData());
    if (ImportOneFile(name, uint32_t(bytes.size()), content) != 0) failed.append(path);
  }
  (void)gateway->EndBatch();  // closed in every case; failures are listed below
  if (failed.isEmpty()) return;
  QString text = tr("There the following files were not imported, due to an error while reading them:\n\n");
  // The list is capped so that a large failed selection can't make the box outgrow the screen;
  // "[...]" shows that more were left out.
  for (int32_t i = 0; i < failed.size() && i < kMaxListedFailedImports; ++i) text += failed[i] + QLatin1Char('\n');
  if (failed.size() > kMaxListedFailedImports) text += QStringLiteral("[...]");
  if (anyTooLarge) {
    // The text ends in a line break after a complete list but not after "[...]", so the break is
    // added only where it's missing.
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += tr("\nFiles larger than %1 bytes are not imported (setting \"%2\").")
                .arg(maxImportBytes_)
                .arg(QString::fromLatin1(kSupportImportLimitKey));
  }
  ShowMessageBoxNonModal(tr("Couldn't import support files"), text, QMessageBox::Critical, this);
}

// --- Drops ---

bool SupportFileHeadersTableWidget::CanDropAtRow(const QDropEvent* event) {
  if (OrvTableWidget::CanDropAtRow(event)) return true;
  // Drags that start in this table are left to the base. Any other drag with URLs is accepted
  // here, and whether they name local files is settled on the drop.
  return event->source() != this && event->mimeData() != nullptr && event->mimeData()->hasUrls();
}

bool SupportFileHeadersTableWidget::DropAtRow(const QDropEvent* event) {
  if (OrvTableWidget::DropAtRow(event)) return true;
  const QMimeData* mimeData = event->mimeData();
  if (event->source() == this || mimeData == nullptr || !mimeData->hasUrls()) return false;
  QStringList files;
  for (const QUrl& url : mimeData->urls()) {
    // Remote URLs are dropped silently, so a mixed drop imports just its local files; a drop with
    // no local file is refused below.
    if (url.isLocalFile()) files.append(url.toLocalFile());
  }
  if (files.isEmpty()) return false;
  ImportFilesChosen(files);
  return true;
}

// --- Export ---

void SupportFileHeadersTableWidget::ExportDirectoryChosen(const QStringList& folders) {
  if (folders.isEmpty()) return;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (selection.IsEmpty()) return;
  Queue<String> paths;
  // Walks the table's row ids and picks the selected ones, so the request follows the order given
  // by GetRowIds.
  for (const int32_t id : GetRowIds()) {
    if (!selection.ContainsKey(id)) continue;
    String path;
    GetObjectPath(path, id);
    if (paths.AppendItem(path) != 0) return;
  }
  // The contents don't come back from this call but through NodeTreeReceived, which recognises the
  // reply by the tree id.
  if (GetAutomationGateway()->RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), String(kExportTreeId), -1, this) !=
      0) {
    return;  // the folder keeps its previous value
  }
  exportFolder_ = folders.first();
  // The trailing slash is needed because NodeTreeReceived simply appends the file name to this
  // string.
  if (!exportFolder_.endsWith(QLatin1Char('/'))) exportFolder_ += QLatin1Char('/');
}

// Writes a temporary file beside the target and renames it into place, so a reader sees either the
// old file or the complete new one. It sits in the same folder because rename doesn't work across
// file systems. For "/out/a.txt" the temporary file is "/out/.a.txt." plus six generated
// characters. Returns 0, or -1 with an existing target left as it was.
int32_t SupportFileHeadersTableWidget::WriteFileAtomically(const QString& path, const uint8_t* bytes,
                                                           uint32_t numBytes) {
  const QFileInfo info(path);
  QByteArray pattern = (info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"))
                           .toLocal8Bit();
  // mkstemp replaces the X characters in the buffer itself, so from here on the pattern holds the
  // real name that the rename and the unlink need.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return -1;
  // mkstemp creates files that only their owner may access; the mode is widened so exported files
  // are readable like ordinary ones.
  bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, bytes, numBytes);
  // close comes first in the expression so that it runs even after a failed write; otherwise the
  // descriptor would leak. Its own result counts too, as some file systems report write errors
  // only then.
  ok = ::close(fd) == 0 && ok;
  // The rename replaces whatever entry has the name, a symbolic link included, and never
  // writes through it.
  if (ok) ok = ::rename(pattern.constData(), path.toLocal8Bit().constData()) == 0;
  // After a failure the temporary file is removed, so no hidden remains pile up in the folder.
  if (!ok) (void)::unlink(pattern.constData());
  return ok ? 0 : -1;
}

void SupportFileHeadersTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  // Replies to other requests belong to the base table. A reply is also passed on when no export
  // folder has been chosen yet or the tree is null.
  if (treeId != kExportTreeId || exportFolder_.isEmpty() || !tree) {
    OrvTableWidget::NodeTreeReceived(treeId, tree);
    return;
  }
  // Any client may have stored the blocks: none expands past the import limit here.
  ZlibBlockCodec codec(6);
  // The limit is wider than the codec's parameter, so it is clamped first; a plain cast of
  // 4294967296 would give 0.
  codec.SetMaxExpandedBytes(uint32_t(std::min<uint64_t>(maxImportBytes_, 0xFFFFFFFFu)));
  int32_t written = 0;
  for (MessageFieldIterator it(*tree, kMessageTypeCode); const String* field = it.NextName();) {
    if (!field->StartsWith("default/sfiles/")) continue;
    MessageRef node, data, kids, sfd, sfdData;
    // Each node holds the header under "data" and the content under "kids", "sfd", "data",
    // "filedata". A node lacking any of these is passed over without a message, and the rest are
    // still exported.
    if (tree->ReadMessage(*field, node) != 0 || !node || node->ReadMessage("data", data) != 0 || !data ||
        node->ReadMessage("kids", kids) != 0 || !kids || kids->ReadMessage("sfd", sfd) != 0 || !sfd ||
        sfd->ReadMessage("data", sfdData) != 0 || !sfdData) {
      continue;
    }
    FlatCountableRef value;
    if (sfdData->ReadFlatReference("filedata", 0, value) != 0 || !value) continue;
    const ByteBufferRef block(value);
    OrvSupportFileHeader header;
    if (!block || header.SetFromMessage(*data) != 0) continue;
    // The stored name may contain folders, so only its last part is used: "../x.txt" becomes
    // "x.txt" and lands in the chosen folder.
    const QString name = LastPathComponent(QString::fromUtf8(header.GetName().Cstr()));
    if (name.isEmpty()) continue;
    ByteBufferRef expanded;
    // An empty file has nothing to expand, so it bypasses the codec and is written with a null
    // pointer and length 0.
    const bool empty = ZlibBlockCodec::ExpandedSize(*block) == 0;
    if (!empty) {
      expanded = codec.ExpandBlock(*block);
      if (!expanded) {
        LogAndShowMessageBox(this, tr("Export file write error"),
                             tr("Couldn't export support file %1: its data is damaged or larger than %2 bytes "
                                "(settings \"%3\", \"maxbytes\")")
                                 .arg(name)
                                 .arg(maxImportBytes_)
                                 .arg(QString::fromLatin1(kSupportImportLimitKey)),
                             kLogError);
        continue;
      }
    }
    const QString path = exportFolder_ + name;
    const uint8_t* bytes = empty ? nullptr : expanded->GetBuffer();
    const uint32_t numBytes = empty ? 0 : expanded->GetNumBytes();
    // A file that can't be written is reported by itself and doesn't stop those after it.
    if (WriteFileAtomically(path, bytes, numBytes) == 0) {
      ++written;
    } else {
      LogAndShowMessageBox(this, tr("Export file write error"), tr("Error writing exported support file to: %1").arg(path),
                           kLogError);
    }
  }
  // The count covers only files that were really written, so after a partial failure this message
  // appears besides the error boxes, and it is left out when nothing was written.
  if (written > 0) {
    ShowMessageBoxNonModal(tr("File Export Complete"),
                           tr("Successfully exported %1 files to\ndirectory %2").arg(written).arg(exportFolder_),
                           QMessageBox::Information, this);
  }
}

}  // namespace msgkit
