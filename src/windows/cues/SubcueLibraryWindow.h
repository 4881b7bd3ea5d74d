// SubcueLibraryWindow.h — window type 'ovw8': every subcue of the project, narrowed by a type filter, beside the subcue editor.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/regex/QueryFilter.h"
#endif
#include "windows/standard/OrvStandardWindow.h"

#include <QSize>
#include <QString>

#include <cstdint>

class QMenu;

namespace msgkit {

class OrvChooserWidget;
class OrvLineEdit;
class OrvSplitter;
class SubcueEditorWidget;
class SubcueLibraryTableWidget;

/// The pattern a type-filter text stands for: empty for none (the all-types text or
/// blanks); a "#<id>. " item prefix is cut, a text without wildcards is wrapped in "*",
/// and letters match either case. `outBlank` tells a blank text.
[[nodiscard]] String MakeSubcueTypeFilterPattern(const QString& text, const QString& allTypesText, bool& outBlank);
/// The OR of the pattern and the pattern with a parenthesised suffix on "sc_tstr"; null
/// for an empty pattern or when memory runs out.
[[nodiscard]] ConstQueryFilterRef MakeSubcueTypeQueryFilter(const String& pattern);

/// The subcue table under its type filter box on the left, the subcue editor host on
/// the right. "Scl0" ("subcueID") selects a subcue, also one that arrives later.
/// Owned by the application; GUI thread only.
class SubcueLibraryWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  SubcueLibraryWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~SubcueLibraryWindow() override;

  /// The standard window's keys, "stfilter", the table's and editor's layouts, the splitter; -1 on failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing keys leave their part unchanged; a missing "stfilter" leaves no filter.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(800, 500); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;

  [[nodiscard]] SubcueLibraryTableWidget* GetSubcueTable() const { return table_; }
  [[nodiscard]] SubcueEditorWidget* GetEditorHost() const { return editorHost_; }
  [[nodiscard]] OrvChooserWidget* GetTypeChooser() const { return chooser_; }
  [[nodiscard]] QMenu* GetSubcuesMenu() const { return subcuesMenu_; }
  [[nodiscard]] const QString& GetAllTypesText() const { return allTypesText_; }
  /// The filter the table was last given (null for none) and how often it was replaced.
  [[nodiscard]] const ConstQueryFilterRef& GetTypeQueryFilter() const { return typeFilter_; }
  [[nodiscard]] uint32_t GetNumFilterChanges() const { return filterChanges_; }

 public Q_SLOTS:
  void ConnectedToHost() override;
  void TypeFilterChanged();
  void AutoSelectedID(int32_t id, const msgkit::String& tag);
  void SetFilterFocus();
  void ShowCueLibraryWindow(int32_t cueId);
  void UpdateWindowStatus() override;
  void MessageReceivedFromHost(const msgkit::MessageRef& message) override;

 private:
  OrvSplitter* splitter_ = nullptr;
  SubcueEditorWidget* editorHost_ = nullptr;
  QMenu* subcuesMenu_ = nullptr;
  SubcueLibraryTableWidget* table_ = nullptr;
  OrvChooserWidget* chooser_ = nullptr;
  OrvLineEdit* filterEdit_ = nullptr;
  QString lastFilterText_;
  QString allTypesText_;
  ConstQueryFilterRef typeFilter_;
  uint32_t filterChanges_ = 0;
};

}  // namespace msgkit
