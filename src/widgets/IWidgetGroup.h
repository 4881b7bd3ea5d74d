// IWidgetGroup.h — a container of control widgets that archives, drags and restores all their values as one holder.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#endif

#include <cstdint>

class QDropEvent;
class QMouseEvent;
class QWidget;

namespace msgkit {

class IPageStripArchive;

/// The values of every bound widget inside a container widget, as one archive ("sv4v"
/// with one "values" entry per holder, depth first; a nested group is one entry), led by
/// the values of all pages of a strip when the owner set one ("__stripcps"). Its
/// drag type text "iwg(…)" lists the holders' texts, so values go only to a group of the
/// same make-up. Shows a green highlight while a drag would land on it. Not owned by the
/// container it stands for; GUI thread only.
class IWidgetGroup : public IArchivableControlPointValueHolder {
 public:
  /// `widget` is the container (normally the object itself); it accepts drops.
  explicit IWidgetGroup(QWidget* widget);
  ~IWidgetGroup() override;

  /// 0, or -1 as soon as one holder's save fails; a strip that cannot be saved is left
  /// out without failing. kArchiveFlagValueOnly leaves the strip out.
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const final;
  /// The same archive written straight, each holder by its own SaveToFlat.
  [[nodiscard]] int32_t SaveToFlat(FlatMessageWriter& writer, uint32_t flags) const final;
  /// -1 for another what-code (the strip's pages are still restored, and the batches
  /// opened and closed).
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t flags) final;
  /// The same from the archive's bytes, each holder by its own RestoreFromFlat.
  [[nodiscard]] int32_t RestoreFromFlat(const FlatMessageView& archive, uint32_t flags) final;
  /// "iwg(" + the joined drag type texts of the holders inside + ")".
  [[nodiscard]] String GetArchiveKey() const override;
  /// One line per holder with a description.
  [[nodiscard]] String GetDescription() const override;
  void SetDropHighlight(IArchivableControlPointValueHolder* target) override { (void)SetLinkedHolder(target); }
  [[nodiscard]] int32_t LinkedHolderAttached() override;
  [[nodiscard]] int32_t LinkedHolderDetached() override;

  /// Starts a copy drag of all values from the container; false when nothing could be
  /// saved (an empty group) or the drag did not start.
  [[nodiscard]] virtual bool StartValuesDrag(QMouseEvent* event, QWidget* source);
  /// True when the drop was handled here; false lets the ordinary drop handling run.
  [[nodiscard]] virtual bool HandleDropOnWidget(QDropEvent* event, IWidgetGroup* group, QWidget* widget);

  void SetHighlightEnabled(bool enabled);
  [[nodiscard]] bool IsHighlightShown() const { return highlightShown_; }
  [[nodiscard]] QWidget* GetGroupWidget() const { return widget_; }
  /// The strip whose pages the archive carries as well (null: none); borrowed, so the
  /// owner sets null before the strip goes.
  void SetStrip(IPageStripArchive* strip) { strip_ = strip; }
  [[nodiscard]] IPageStripArchive* GetStrip() const { return strip_; }

 private:
  void UpdateHighlight();
  // A restore's shared frame: the strip's pages, then the holders' values (what-code
  // `what`) inside one batch per gateway of the tree.
  template <class RestorePages, class RestoreValues>
  [[nodiscard]] int32_t RestoreWith(uint32_t what, uint32_t flags, const RestorePages& restorePages,
                                    const RestoreValues& restoreValues);

  bool highlightEnabled_ = true;
  bool highlightShown_ = false;
  QWidget* widget_;
  uint32_t highlightDepth_ = 0;
  IPageStripArchive* strip_ = nullptr;
};

/// The drag type texts of the holders below `widget`, comma-separated; a plain child
/// widget's holders join the list without a comma before them.
[[nodiscard]] String JoinDragTypeTexts(const QWidget* widget);
/// One BeginBatch (or EndBatch) on each distinct gateway of the subscribers in the tree.
void BeginBatchOnWidgetTreeGateways(QWidget* widget);
void EndBatchOnWidgetTreeGateways(QWidget* widget);

}  // namespace msgkit
