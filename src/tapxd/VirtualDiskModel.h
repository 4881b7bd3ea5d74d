// VirtualDiskModel.h — the tree of a playback drive's virtual disk as a read-only, sortable, draggable item model.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QAbstractItemModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFileIconProvider;

namespace msgkit {

/// Deepest folder level read from a drive message; deeper entries are left out (logged).
inline constexpr int32_t kMaxVirtualDiskDepth = 64;

/// One folder or file of a virtual disk.
struct QuilDiskNode {
  QuilDiskNode* parent = nullptr;  // null for the root and the top-level entries
  QString name;
  int64_t length = -1;  // samples; negative for a folder
  uint8_t channels = 1;
  int32_t row = -1;
  std::vector<QuilDiskNode*> children;  // sorted by name

  [[nodiscard]] bool IsFolder() const { return length < 0; }
};

/// The drive's audio folder ("tapxaudio", node 0) and everything below it, built once from
/// the drive message: every MSGG field is an entry named by the field, ".s" (int64) a
/// file's length in samples, ".c" (int8) its channel count.
class QuilDiskModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  /// `driveIndex` -1 when the drive number is unknown.
  QuilDiskModel(int32_t driveIndex, const Message& driveMessage, QObject* parent = nullptr);
  ~QuilDiskModel() override;

  [[nodiscard]] QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& index) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role = Qt::DisplayRole) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
  [[nodiscard]] QStringList mimeTypes() const override;
  /// text/uri-list plus the lengths and channel hints of the file entries of column 0;
  /// null when none contributes.
  [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;

  /// The node of an index of this model, or null (a foreign pointer is logged).
  [[nodiscard]] const QuilDiskNode* GetNode(const QModelIndex& index) const;
  /// The node's path below "tapxaudio" ("show/intro.wav").
  [[nodiscard]] static QString GetNodePath(const QuilDiskNode* node);
  [[nodiscard]] uint32_t GetNumNodes() const { return uint32_t(nodes_.size()); }
  [[nodiscard]] const QuilDiskNode& GetRoot() const { return nodes_[0]; }
  [[nodiscard]] int32_t GetDriveIndex() const { return driveIndex_; }

 private:
  [[nodiscard]] const QuilDiskNode* NodeOrRoot(const QModelIndex& index) const;

  int32_t driveIndex_;
  std::vector<QuilDiskNode> nodes_;  // sized once; node 0 is the root
  mutable std::unique_ptr<QFileIconProvider> icons_;
};

/// Sorts column 0 by name ignoring case, column 1 by length, column 2 by channel count.
class QuilDiskSortProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit QuilDiskSortProxyModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}

 protected:
  [[nodiscard]] bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

/// The length column's text: 30 fps time code "hh:mm:ss:ff.hh" of a 48 kHz sample count.
[[nodiscard]] QString GetVirtualDiskLengthText(int64_t samples);

}  // namespace msgkit
