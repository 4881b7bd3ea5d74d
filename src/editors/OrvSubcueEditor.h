// OrvSubcueEditor.h — the base of the subcue editors, their factory and the subcue type names.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/IClipboardTarget.h"
#endif

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <cstdint>

class QMimeData;

namespace msgkit {

class OrvListItem;
class OrvListWidget;

/// Subcue type numbers: the what-code of a subcue-data Message and the header's "sc_type".
constexpr uint32_t kSubcueKindMixerSettings = 0;
constexpr uint32_t kSubcueKindExternals = 1;
constexpr uint32_t kSubcueKindSyncMap = 2;
constexpr uint32_t kSubcueKindReelixDeck = 3;

/// Time-code display format of a fresh editor (30 fps).
constexpr uint32_t kDefaultSubcueEditorTimeFormat = 5;

/// An editor of one subcue kind, shown by a subcue editor host. It loads and produces the
/// subcue-data Message, keeps its GUI state in "sce_size" (width, height), is read-only
/// on the host's word, refuses drags from itself or its own list, and serves the Edit
/// menu through its list. GUI thread only.
class OrvSubcueEditor : public QWidget, public IClipboardTarget, public ITypeCodeMatcher {
  Q_OBJECT
 public:
  explicit OrvSubcueEditor(QWidget* parent);
  ~OrvSubcueEditor() override;

  /// Commits (true) or closes (false) an open cell editor of the list.
  virtual void FinishPendingEdit(bool commit);
  /// 0 when the what-code is accepted, else -1; kinds load their entries after this.
  [[nodiscard]] virtual int32_t SetSubcueData(const Message& data);
  /// Sets the what-code to the subcue type: 0.
  [[nodiscard]] virtual int32_t GetSubcueData(Message& out);
  [[nodiscard]] virtual int32_t GetSubcueType() const = 0;
  /// Resizes to both "sce_size" values when both are there; 0.
  [[nodiscard]] virtual int32_t RestoreEditorState(const Message& state);
  /// "sce_size" = width, then height.
  [[nodiscard]] virtual int32_t SaveEditorState(Message& out) const;
  [[nodiscard]] virtual bool AcceptsSubcueType(uint32_t code) const { return code == uint32_t(GetSubcueType()); }
  /// Called once when the host first shows a subcue the user has just made.
  virtual void NewSubcueCreated() {}
  virtual void SetReadOnly(bool readOnly);
  virtual void SetSMPTEDisplayFormat(uint32_t format) { timeFormat_ = format; }
  /// 0 when the data can be taken (merged into the entries when `execute`), else -1.
  [[nodiscard]] virtual int32_t HandleMimeData(const QMimeData* data, bool execute);

  /// True while read-only and for drags that start in this editor or its list.
  [[nodiscard]] bool RefusesDragFrom(const QObject* source) const;

  [[nodiscard]] int32_t GetSubcueID() const { return subcueID_; }
  void SetSubcueID(int32_t id) { subcueID_ = id; }
  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  [[nodiscard]] uint32_t GetSMPTEDisplayFormat() const { return timeFormat_; }
  [[nodiscard]] OrvListWidget* GetListWidget() const { return list_; }

  // Edit menu.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override;
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] int32_t EnableItems() override { return MarkSelectedEnabled(true); }
  [[nodiscard]] int32_t DisableItems() override { return MarkSelectedEnabled(false); }

 Q_SIGNALS:
  void DataChanged();
  void LayoutChanged();
  void SplitSubcue(const msgkit::Queue<msgkit::MessageRef>& newSubcueDatas, const msgkit::Queue<msgkit::String>& newTags);

 public Q_SLOTS:
  virtual void EmitDataChanged() { Q_EMIT DataChanged(); }
  virtual void EmitLayoutChanged() { Q_EMIT LayoutChanged(); }
  virtual void AddNewItem() = 0;
  virtual void DuplicateSelectedItems() = 0;
  virtual void RemoveSelectedItems();
  /// New drag data (caller owns) of the selection (`item` null) or of `item`; null when
  /// there is nothing to carry.
  virtual QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) = 0;
  virtual void SelectionChanged() = 0;
  virtual void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) = 0;

 protected:
  /// Takes the list (a child) and follows its change, layout, selection and menu signals.
  void SetListWidget(OrvListWidget* list);
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  [[nodiscard]] int32_t MarkSelectedEnabled(bool enabled);
  [[nodiscard]] bool OffersDrop(QDropEvent* event, bool execute);

  int32_t subcueID_ = -1;
  bool readOnly_ = false;
  uint32_t timeFormat_ = kDefaultSubcueEditorTimeFormat;
  OrvListWidget* list_ = nullptr;
};

/// The editor of subcue type `type` (a child of `parent`), null for a type without one
/// (nothing logged) or out of memory (logged).
[[nodiscard]] OrvSubcueEditor* CreateSubcueEditor(uint32_t type, IControlPointValueUpdateGateway* valueGateway,
                                                  IAutomationUpdateGateway* automationGateway, QWidget* parent);
/// "Mixer Settings", "Externals", "SyncMap", "Reelix Deck", else "Unknown" (translated,
/// context "SubcueTypes").
[[nodiscard]] QString GetSubcueEditorTypeName(uint32_t type);

}  // namespace msgkit
