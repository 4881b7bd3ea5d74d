// VirtualDiskModelFuzz.cpp — the bytes of a .quilDisk file (plain message, maybe "_zlib" inside) built into the browser's sorted model and dragged.
#include "support/FuzzSetup.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "tapxd/VirtualDiskModel.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all three
  // must outlast this function.
  static int argc = 1;
  static char name[] = "VirtualDiskModelFuzz";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
  return 0;
}

namespace {

// Every index in pre-order, reading what a view reads; the file entries of column 0 are gathered.
void VisitAll(const QAbstractItemModel& model, const QModelIndex& parent, QModelIndexList& files, size_t& budget) {
  // An explicit stack instead of recursion, so deeply nested input cannot exhaust the call stack.
  std::vector<QModelIndex> pending{parent};
  while (!pending.empty() && budget > 0) {
    const QModelIndex holder = pending.back();
    pending.pop_back();
    // The budget is shared by the whole walk and counts rows, not cells; at zero both loops end
    // and the files gathered so far stand.
    for (int row = 0; row < model.rowCount(holder) && budget > 0; ++row, --budget) {
      for (int column = 0; column < model.columnCount(holder); ++column) {
        const QModelIndex index = model.index(row, column, holder);
        (void)model.data(index, Qt::DisplayRole);
        (void)model.data(index, Qt::TextAlignmentRole);
        // Checked for the cells of every column, not just column 0, which alone leads to children.
        if (model.parent(index) != holder) abort();
        if (column == 0 && (model.flags(index) & Qt::ItemIsDragEnabled) != 0) files.append(index);
      }
      pending.push_back(model.index(row, 0, holder));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  msgkit::MessageRef loaded = msgkit::GetMessageFromPool();
  if (!loaded || loaded->Unflatten(data + 1, uint32_t(size - 1)) != 0) return 0;
  const msgkit::MessageRef drive = msgkit::DecompressMessage(loaded);
  if (!drive) return 0;
  // Byte 0 sets both index and sort: 0 gives index -1, while 5 gives index 4, column 2 (5 % 3) and
  // descending order (bit 2 set).
  const int32_t driveIndex = int32_t(data[0]) - 1;
  msgkit::QuilDiskModel model(driveIndex, *drive);
  msgkit::QuilDiskSortProxyModel proxy;
  proxy.setSourceModel(&model);
  proxy.sort(data[0] % 3, (data[0] & 4) != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  QModelIndexList files;
  size_t budget = 100000;
  VisitAll(proxy, QModelIndex(), files, budget);
  QModelIndexList sourceFiles;
  // The source model is asked for the drag data directly, so proxy indexes must first be mapped to
  // its own.
  for (const QModelIndex& index : files) sourceFiles.append(proxy.mapToSource(index));
  const std::unique_ptr<QMimeData> mime(model.mimeData(sourceFiles));
  if (mime) {
    const QByteArray lengths = mime->data(QStringLiteral("data/x-vnd.quil-sv4-rl-lengths-hint"));
    const QByteArray channels = mime->data(QStringLiteral("data/x-vnd.quil-sv4-rl-chans-hint"));
    // Per dragged file: eight bytes of length, one of channels, one URL. Three files give 24, 3
    // and 3.
    if (lengths.size() != channels.size() * 8 || mime->urls().size() != channels.size()) abort();
  }
  return 0;
}
