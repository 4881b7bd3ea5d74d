// MatrixStrip.h — one strip of a matrix view: the channel's page-label button, its name label and a container of cells.
#pragma once

#include "widgets/OrvPageStrip.h"

#include <cstdint>

class QBoxLayout;

namespace msgkit {

class ChannelLabelTextWidget;
class MatrixView;

// Strip flags.
/// The strip has a page-label button and a channel label.
constexpr uint32_t kMatrixStripFlagPageLabel = 0x1;
/// The page-label button is re-patchable.
constexpr uint32_t kMatrixStripFlagPatchable = 0x2;
/// The page-label button reports the kind with its context-menu requests.
constexpr uint32_t kMatrixStripFlagReportsKind = 0x4;
/// (Header strips) the rows are laid out top to bottom.
constexpr uint32_t kMatrixStripFlagVerticalRows = 0x8;
/// Placeholder: no select address; label and button disabled.
constexpr uint32_t kMatrixStripFlagPlaceholder = 0x10;

/// A strip of a `MatrixView` showing one primary channel: page-label button, channel
/// label (kind, Label, n) and a widget group holding one cell per visible secondary
/// index, made by `CreateCell`. Made and deleted by its view; GUI thread only.
class MatrixStrip : public OrvIndexedPageStrip {
  Q_OBJECT

 public:
  MatrixStrip(MatrixView* view, uint32_t flags, QWidget* parent);

  void InitializeStrip() override;
  void ConfigurationChanged(const ConfigRef& configuration) override;
  [[nodiscard]] bool AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const override;
  [[nodiscard]] virtual bool IsFramed() const { return false; }

  /// The widest page-index label of the view plus 8, cached until the configuration
  /// changes; a given widget gets it as its fixed width.
  int GetIndexLabelWidth(QWidget* widget = nullptr);
  /// The width of a channel name label: room for nine characters at the strip's font.
  /// Rows of a vertical view keep their labels at it, so a header can stand over them.
  [[nodiscard]] int GetChannelLabelWidth() const;
  [[nodiscard]] MatrixView* GetView() const { return view_; }
  [[nodiscard]] uint32_t GetStripFlags() const { return flags_; }
  [[nodiscard]] QWidget* GetPageLabelButton() const { return pageLabelButton_; }
  [[nodiscard]] ChannelLabelTextWidget* GetChannelLabel() const { return channelLabel_; }
  [[nodiscard]] QWidget* GetCellContainer() const { return container_; }

 protected:
  MatrixView* view_;
  uint32_t flags_;
  QWidget* pageLabelButton_ = nullptr;
  ChannelLabelTextWidget* channelLabel_ = nullptr;
  QWidget* container_ = nullptr;
  QBoxLayout* cellLayout_ = nullptr;
  int indexLabelWidth_ = -1;
};

}  // namespace msgkit
