// VirtualDiskModel.cpp — the tree of a playback drive's virtual disk as a read-only, sortable, draggable item model.
#include "tapxd/VirtualDiskModel.h"

#include "editors/DeckEntriesFromDrops.h"
#include "msgkit/util/Log.h"
#include "util/TimeCodeConversions.h"

#include <QFile>
#include <QFileIconProvider>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstdint>

namespace msgkit {

namespace {

// Turns a drive message into a fixed array of nodes once, in the constructor, and then answers
// Qt's view calls from that array. WalkVirtualDisk runs twice over the same message, first to
// count the entries and then to fill the nodes. The raw pointers between nodes also serve as the
// internal pointers of the model indexes, and GetNode turns an index back into its node after
// checking it. mimeData packs dragged files as URLs with lengths and channel counts in the same
// order, and the proxy model compares the source nodes themselves rather than their display text.
constexpr int kVirtualDiskColumns = 3;

// Walks the drive message depth first in pre-order, without recursion: `visit(message,
// fieldName, parentSlot)` is called for every value of every MSGG field (field order,
// then value order) at most kMaxVirtualDiskDepth levels down and returns the slot handed
// to that entry's own entries. Returns whether deeper entries were left out.
template <class Slot, class Visit>
bool WalkVirtualDisk(const Message& top, Slot topSlot, Visit visit) {
  // One open folder of the walk: its message, the iterator over its MSGG fields and the next value
  // to read. The message is held by raw pointer, so the walk relies on the top message keeping its
  // sub-messages alive until it returns.
  struct Frame {
    Frame(const Message* m, Slot s) : message(m), slot(s), fields(*m, kMessageTypeCode, kHashtableIteratorNoRegister) {}
    const Message* message;
    Slot slot;
    MessageFieldIterator fields;
    String fieldName;
    uint32_t nextValue = 0;
    bool haveField = false;
  };
  std::vector<Frame> stack;
  // A frame is pushed only while fewer than kMaxVirtualDiskDepth are open, so the stack stays
  // within this reserve and its frames never move.
  stack.reserve(kMaxVirtualDiskDepth + 1);
  stack.emplace_back(&top, topSlot);
  bool cut = false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.haveField) {
      if (frame.fields.NextNameString(frame.fieldName) != 0) {
        stack.pop_back();
        continue;
      }
      frame.haveField = true;
      frame.nextValue = 0;
    }
    MessageRef child;
    // A failed read means the field has no more values; the next round then asks for the next
    // field name.
    if (frame.message->ReadMessage(frame.fieldName, frame.nextValue, child) != 0) {
      frame.haveField = false;
      continue;
    }
    // Stepped before the null check, so that a null value is passed over instead of being read
    // again forever.
    ++frame.nextValue;
    if (!child) continue;
    const Slot childSlot = visit(*child, frame.fieldName, frame.slot);
    // The top frame yields level 1, so with 64 frames open the entry just visited is at level 64.
    if (stack.size() >= size_t(kMaxVirtualDiskDepth)) {
      // Entries of this one would sit below the deepest level read.
      cut = cut || child->CountFieldsOfType(kMessageTypeCode) > 0;
      continue;
    }
    stack.emplace_back(child.GetItem(), childSlot);
  }
  return cut;
}

// Without a ".s" the length stays -1, which is what makes the node a folder; without a ".c" one
// channel is assumed. Both defaults are set again after a failed read, so the result does not
// depend on what the read left behind.
void FillNode(QuilDiskNode& node, const Message& message) {
  int64_t length = -1;
  if (message.ReadInt64(".s", length) != 0) length = -1;
  node.length = length;
  int8_t channels = 1;
  if (message.ReadInt8(".c", channels) != 0) channels = 1;
  node.channels = uint8_t(channels);
}

// A name that keeps a dragged path inside the drive's audio folder.
bool IsContainedEntryName(const QString& name) {
  // Names come straight from message fields and may hold any text; a slash or ".." would make the
  // joined path point somewhere other than the entry's place in the tree.
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/'));
}

bool IsContainedPath(const QuilDiskNode* node) {
  // Top-level entries have a null parent, so the walk ends there and the root's own name is not
  // tested.
  for (; node != nullptr; node = node->parent) {
    if (!IsContainedEntryName(node->name)) return false;
  }
  return true;
}

}  // namespace

QString GetVirtualDiskLengthText(int64_t samples) {
  uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0, hundredths = 0;
  // Negative counts are shown as zero. At 48 kHz and 30 fps a frame is 1600 samples, so 72000
  // samples are one second and 15 frames: "00:00:01:15.00".
  SamplesToSMPTE(uint64_t(std::max<int64_t>(samples, 0)), kTimeCodeFormat30, hours, minutes, seconds, frames,
                 hundredths);
  return QString::asprintf("%02u:%02u:%02u:%02u.%02u", hours, minutes, seconds, frames, hundredths);
}

QuilDiskModel::QuilDiskModel(int32_t driveIndex, const Message& driveMessage, QObject* parent)
    : QAbstractItemModel(parent), driveIndex_(driveIndex) {
  size_t count = 1;
  (void)WalkVirtualDisk<int>(driveMessage, 0, [&count](const Message&, const String&, int) {
    ++count;
    return 0;
  });
  // Must happen before any node address is taken: a later resize would move the nodes and leave
  // parent, children and the model indexes pointing at freed memory. A folder with two files gives
  // 1 + 3 = 4 nodes.
  nodes_.resize(count);
  QuilDiskNode& root = nodes_[0];
  root.name = QStringLiteral("tapxaudio");
  FillNode(root, driveMessage);
  size_t next = 1;
  const bool cut = WalkVirtualDisk<QuilDiskNode*>(
      driveMessage, &root, [this, &next, &root](const Message& message, const String& name, QuilDiskNode* holder) {
        QuilDiskNode& node = nodes_[next++];
        node.name = QFile::decodeName(QByteArray(name.Cstr(), int(name.Length())));
        // Top-level entries are listed in the root's children but get a null parent, so parent()
        // returns the invalid index for them and GetNodePath leaves "tapxaudio" out.
        node.parent = holder == &root ? nullptr : holder;
        FillNode(node, message);
        holder->children.push_back(&node);
        return &node;
      });
  if (cut) {
    (void)WriteLogLine(kLogError, "Virtual disk: entries deeper than %d folders left out\n",
                       int(kMaxVirtualDiskDepth));
  }
  // Rows are numbered after sorting, because parent() builds its index from row and that must
  // match the position index() uses. This order is case-sensitive, and entries with equal names
  // keep their message order.
  for (QuilDiskNode& node : nodes_) {
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const QuilDiskNode* a, const QuilDiskNode* b) { return a->name < b->name; });
    for (size_t i = 0; i < node.children.size(); ++i) node.children[i]->row = int32_t(i);
  }
}

QuilDiskModel::~QuilDiskModel() = default;

const QuilDiskNode* QuilDiskModel::GetNode(const QModelIndex& index) const {
  if (index.row() < 0 || index.column() < 0 || index.internalPointer() == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(index.internalPointer());
  const auto first = reinterpret_cast<uintptr_t>(nodes_.data());
  const auto end = reinterpret_cast<uintptr_t>(nodes_.data() + nodes_.size());
  // The pointer is accepted only when it falls exactly on an element of nodes_. The addresses are
  // compared as integers because C++ gives no dependable order to pointers into different arrays.
  if (address < first || address >= end || (address - first) % sizeof(QuilDiskNode) != 0) {
    (void)WriteLogLine(kLogCritical, "INVALID QuilDiskNode pointer %p (%p/%p)!\n", index.internalPointer(),
                       static_cast<const void*>(nodes_.data()), static_cast<const void*>(nodes_.data() + nodes_.size()));
    return nullptr;
  }
  return &nodes_[(address - first) / sizeof(QuilDiskNode)];
}

const QuilDiskNode* QuilDiskModel::NodeOrRoot(const QModelIndex& index) const {
  // The invalid index stands for the root, as is usual in Qt models. A valid index that GetNode
  // refuses gives null and not the root, so callers have to check.
  return index.isValid() ? GetNode(index) : &nodes_[0];
}

QString QuilDiskModel::GetNodePath(const QuilDiskNode* node) {
  if (node == nullptr) return QString();
  // Gathered leaf first and joined from the top, so deep trees cost no recursion.
  std::vector<const QuilDiskNode*> chain;
  for (; node != nullptr; node = node->parent) chain.push_back(node);
  QString path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !(*it)->name.isEmpty()) path += QLatin1Char('/');
    path += (*it)->name;
  }
  return path;
}

// The pointer stored in the index stays good as long as the model lives, since nodes_ keeps its
// size after construction.
QModelIndex QuilDiskModel::index(int row, int column, const QModelIndex& parent) const {
  const QuilDiskNode* holder = NodeOrRoot(parent);
  if (holder == nullptr || row < 0 || column < 0 || column >= kVirtualDiskColumns ||
      size_t(row) >= holder->children.size()) {
    return QModelIndex();
  }
  return createIndex(row, column, holder->children[size_t(row)]);
}

QModelIndex QuilDiskModel::parent(const QModelIndex& index) const {
  const QuilDiskNode* node = GetNode(index);
  // The root has no index of its own, so an entry directly below it reports the invalid index as
  // its parent. Other parents are given in column 0, the one column that has children.
  if (node == nullptr || node->parent == nullptr) return QModelIndex();
  return createIndex(node->parent->row, 0, node->parent);
}

int QuilDiskModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 carries children; answering for the other columns would
  // repeat the subtree under each of them.
  if (parent.isValid() && parent.column() != 0) return 0;
  const QuilDiskNode* node = NodeOrRoot(parent);
  return node == nullptr ? 0 : int(node->children.size());
}

int QuilDiskModel::columnCount(const QModelIndex&) const { return kVirtualDiskColumns; }

QVariant QuilDiskModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case 0: return tr("File / Directory Name");
    case 1: return tr("File Length");
    case 2: return tr("C#");
    default: return QVariant();
  }
}

QVariant QuilDiskModel::data(const QModelIndex& index, int role) const {
  const QuilDiskNode* node = GetNode(index);
  if (node == nullptr) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return node->name;
        case 1: return node->IsFolder() ? QString() : GetVirtualDiskLengthText(node->length);
        case 2: return node->IsFolder() ? QString() : QString::number(node->channels);
        default: return QVariant();
      }
    case Qt::DecorationRole:
      if (index.column() != 0) return QVariant();
      // Created at the first request for an icon; the member is mutable because data() is const.
      if (!icons_) icons_ = std::make_unique<QFileIconProvider>();
      return icons_->icon(node->IsFolder() ? QFileIconProvider::Folder : QFileIconProvider::File);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          Qt::Alignment(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter));
    default:
      return QVariant();
  }
}

Qt::ItemFlags QuilDiskModel::flags(const QModelIndex& index) const {
  const QuilDiskNode* node = GetNode(index);
  if (node == nullptr) return Qt::NoItemFlags;
  // Folders can be opened but not selected or dragged, so a selection made in a view holds files
  // only.
  if (node->IsFolder()) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList QuilDiskModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list"), QString::fromLatin1(kDeckLengthsHintMimeType),
          QString::fromLatin1(kDeckChannelsHintMimeType)};
}

QMimeData* QuilDiskModel::mimeData(const QModelIndexList& indexes) const {
  QList<QUrl> urls;
  QByteArray lengths;
  QByteArray channels;
  const QString prefix = driveIndex_ < 0 ? QStringLiteral("file:/tapxaudio/")
                                         : QStringLiteral("file://mnt/scsi%1/tapxaudio/").arg(driveIndex_);
  for (const QModelIndex& index : indexes) {
    // A selected row arrives as one index per column; counting column 0 alone adds each file once.
    if (index.column() != 0) continue;
    const QuilDiskNode* node = GetNode(index);
    if (node == nullptr || node->IsFolder()) continue;
    const QString path = GetNodePath(node);
    if (path.isEmpty()) continue;
    if (!IsContainedPath(node)) {
      (void)WriteLogLine(kLogError, "Virtual disk: not dragging [%s], it leaves the tapxaudio folder\n",
                         path.toUtf8().constData());
      continue;
    }
    urls.append(QUrl(prefix + path));
    const auto length = uint64_t(node->length);
    // Eight bytes per file, lowest first: 48000 is 0xBB80 and becomes 80 BB 00 00 00 00 00 00.
    // Skipped entries add to none of the three lists, so the n-th URL, length and channel byte
    // belong together.
    for (int shift = 0; shift < 64; shift += 8) lengths.append(char((length >> shift) & 0xFF));
    channels.append(char(node->channels));
  }
  // With null data Qt's item views start no drag.
  if (urls.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  mime->setData(QString::fromLatin1(kDeckLengthsHintMimeType), lengths);
  mime->setData(QString::fromLatin1(kDeckChannelsHintMimeType), channels);
  return mime;
}

// Pairs that cannot be compared return false both ways and so count as equal, which keeps the
// ordering consistent for the sort.
bool QuilDiskSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (left.column() != right.column()) return false;
  const auto* model = qobject_cast<const QuilDiskModel*>(sourceModel());
  if (model == nullptr) return false;
  const QuilDiskNode* a = model->GetNode(left);
  const QuilDiskNode* b = model->GetNode(right);
  if (a == nullptr || b == nullptr) return false;
  switch (left.column()) {
    case 0: return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    // Folders have a negative length and therefore come before all files in ascending order, even
    // empty ones.
    case 1: return a->length < b->length;
    case 2: return a->channels < b->channels;
    default: return false;
  }
}

}  // namespace msgkit
