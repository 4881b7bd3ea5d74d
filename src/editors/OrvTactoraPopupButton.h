// OrvTactoraPopupButton.h — the console control selector button of script templates: a control ID named by the template's items.
#pragma once

#include "editors/ITemplateWidget.h"

#include <QString>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace msgkit {

class OrvTactoraPopup;
class String;

/// Control ID -> number of visible selector buttons holding it.
using TactoraUsageCounts = std::unordered_map<int32_t, int32_t>;

/// Console module kinds of the selector buttons.
enum class TactoraModuleKind : int32_t { kFader = 0, kMeter = 1, kTransporter = 2, kEditor = 3 };

/// One accepted group of consecutive control IDs; the first is numbered offset + 1.
struct TactoraControlGroup {
  uint16_t firstId = 0;
  uint8_t idCount = 0;
  uint8_t numberOffset = 0;
  [[nodiscard]] uint32_t PackedKey() const {
    return uint32_t(firstId) | (uint32_t(idCount) << 16) | (uint32_t(numberOffset) << 24);
  }
  [[nodiscard]] bool Holds(int32_t id) const { return id >= firstId && id < int32_t(firstId) + idCount; }
};

/// The groups a first ID names on a module kind (two when it also names the group 256
/// higher); none when the kind does not accept it.
[[nodiscard]] std::vector<TactoraControlGroup> LookupTactoraControlGroups(TactoraModuleKind kind, uint32_t firstId);

/// A tool button whose value is one control ID of a console module. Its items come from
/// "name = value" pairs (separated by "=", tab or line feed) naming groups of IDs.
/// GUI thread only.
class OrvTactoraPopupButton : public QToolButton, public ITemplateWidget {
  Q_OBJECT

 public:
  /// `receiver`'s `slot` gets ControlSelected() (may be null).
  OrvTactoraPopupButton(TactoraModuleKind kind, QWidget* parent, const String& itemText, QObject* receiver,
                        const char* slot);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

  [[nodiscard]] int32_t GetControlId() const { return controlId_; }
  void SetControlId(int32_t id);
  /// "<Unassigned>", the item's name, or "name #n" within a group.
  [[nodiscard]] QString GetTextForControlId(int32_t id) const;
  [[nodiscard]] TactoraModuleKind GetModuleKind() const { return kind_; }
  /// (packed group key, name) in insertion order.
  [[nodiscard]] const std::vector<std::pair<uint32_t, QString>>& GetItems() const { return items_; }
  /// Where the popup gets the use counts of control IDs at every opening.
  void SetUsageProvider(std::function<TactoraUsageCounts()> provider) { usageProvider_ = std::move(provider); }
  /// Null until the first click.
  [[nodiscard]] OrvTactoraPopup* GetPopup() const { return popup_; }

 Q_SIGNALS:
  void ControlSelected();

 public Q_SLOTS:
  /// Opens the popup (made at the first click) on the current control ID.
  void Clicked();
  /// An ID of 0 or more becomes the control ID and is reported; any ID hides the popup.
  void ControlSelectedSlot(int32_t id);

 private:
  void ParseItems(const String& itemText);
  void PutItem(uint32_t key, const QString& name);

  TactoraModuleKind kind_;
  std::vector<std::pair<uint32_t, QString>> items_;
  int32_t controlId_ = -1;
  int32_t widestItemPixels_ = 0;
  OrvTactoraPopup* popup_ = nullptr;
  std::function<TactoraUsageCounts()> usageProvider_;
};

}  // namespace msgkit
