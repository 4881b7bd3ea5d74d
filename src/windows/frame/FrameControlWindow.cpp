// FrameControlWindow.cpp — the frame control window: its editor host, the data node it serves and its window state.
#include "windows/frame/FrameControlWindow.h"

#include "editors/OrvSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "editors/SysexSubcueEditor.h"
#include "msgkit/util/Rect.h"
#include "qtsupport/DefaultSubcueData.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

constexpr const char* kFrameControlEditorKey = "editorstate";
constexpr const char* kFrameControlDataKey = "fcw_scd";
constexpr int32_t kFrameControlEditorType = int32_t(kSubcueKindExternals);

}  // namespace

FrameControlDataGateway::FrameControlDataGateway(FrameControlWindow& window)
    : ProxyAutomationUpdateGateway(-1), window_(window) {}

bool FrameControlDataGateway::IsConnected() const { return window_.alive_; }

int32_t FrameControlDataGateway::SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                  IAutomationSubscriber* subscriber, bool quiet) {
  (void)filter;
  if (!window_.IsEditorHost(subscriber) || path != kFrameControlDataPath) return -1;
  ++window_.subscriptions_;
  if (!quiet) window_.DeliverStoredData();
  return 0;
}

int32_t FrameControlDataGateway::UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                                      IAutomationSubscriber* subscriber) {
  (void)filter;
  if (window_.IsEditorHost(subscriber) && path == kFrameControlDataPath && window_.subscriptions_ > 0) {
    --window_.subscriptions_;
  }
  // Nothing was registered anywhere, so there is never anything to take back.
  return -1;
}

int32_t FrameControlDataGateway::SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                             const char* position, const char* ownerKey) {
  (void)flags;
  (void)position;
  (void)ownerKey;
  if (path != kFrameControlDataPath) return -1;
  window_.storedData_ = data;  // shared: the editor never changes a Message it has sent
  window_.RequestDelayedWindowStateUpload();
  return 0;
}

FrameControlWindow::FrameControlWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  alive_ = true;
  QHBoxLayout* layout = NewHBoxLayout(GetClientArea(), 5, 5);
  editorHost_ = new SubcueEditorWidget(GetSMPTEDisplayFormat(), &dataGateway_, &GetMixerGateway(), GetClientArea());
  // The editor itself talks to the real cue server (templates, auditions); only its host
  // reads and writes the data through the window.
  auto* editor = new SysexSubcueEditor(false, &GetAutomationGateway(), &GetMixerGateway(), editorHost_);
  if (editorHost_->AddKeyedWidget(kFrameControlEditorType, editor) != 0) delete editor;
  connect(editorHost_, &SubcueEditorWidget::LayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, editorHost_, &SubcueEditorWidget::SetSMPTEDisplayFormat);
  layout->addWidget(editorHost_);
  editorHost_->GatewayConnectionChanged();
  editorHost_->SetSubcueID(0, -1, -1);
}

FrameControlWindow::~FrameControlWindow() {
  alive_ = false;
  // The host outlives this object (children go with the base widget): it must forget the
  // gateway member before that member is destroyed.
  editorHost_->GatewayConnectionChanged();
  editorHost_->IAutomationSubscriber::GatewayDetached();
  storedData_.ReleaseItem();
}

uint32_t FrameControlWindow::GetWindowType() const { return MakeTypeCode("ovwL"); }

bool FrameControlWindow::IsEditorHost(const IAutomationSubscriber* subscriber) const {
  return editorHost_ != nullptr && subscriber == static_cast<const IAutomationSubscriber*>(editorHost_);
}

void FrameControlWindow::DeliverStoredData() {
  IAutomationSubscriber* host = editorHost_;
  host->NodeUpdatesBegin();
  host->NodeDataUpdated(String(kFrameControlDataPath), storedData_);
  host->NodeUpdatesDone();
}

int32_t FrameControlWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  MessageRef editorState = ObtainNestedMessageFromPool(out);
  if (!editorState || editorHost_->SaveState(*editorState) != 0 ||
      out.AppendMessage(String(kFrameControlEditorKey), editorState) != 0) {
    return -1;
  }
  if (!storedData_) return 0;
  return out.AppendMessage(String(kFrameControlDataKey), storedData_);
}

int32_t FrameControlWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (!shownOnce_) {
    Rect saved;
    sizedByState_ = sizedByState_ || (state.ReadRect("geometry", 0, saved) == 0 && saved.Right() > saved.Left());
  }
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  MessageRef part;
  if (state.ReadMessage(String(kFrameControlEditorKey), part) == 0 && part) (void)editorHost_->RestoreState(*part);
  MessageRef data;
  if (state.ReadMessage(String(kFrameControlDataKey), data) != 0 || !data) {
    data.ReleaseItem();
    // An empty pool leaves no data: the host then shows no editor until the next edit or restore.
    (void)GetDefaultSubcueData(uint32_t(kFrameControlEditorType), data);
  }
  storedData_ = data;
  if (subscriptions_ > 0) DeliverStoredData();
  return 0;
}

void FrameControlWindow::showEvent(QShowEvent* event) {
  OrvStandardWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  if (!sizedByState_) WidenToShowEveryColumn();
}

void FrameControlWindow::WidenToShowEveryColumn() {
  OrvSubcueEditor* editor = editorHost_->GetCurrentEditor();
  OrvListWidget* list = editor != nullptr ? editor->GetListWidget() : nullptr;
  if (list == nullptr) return;
  const QHeaderView* header = list->header();
  // Fonts wider than the design's push the list's sized columns past the default width.
  const int missing = header->length() - list->viewport()->width();
  if (missing <= 0) return;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const int room = screen != nullptr ? screen->availableGeometry().width() - (frameGeometry().width() - width())
                                     : width() + missing;
  const int grown = std::clamp(room - width(), 0, missing);
  resize(width() + grown, height());
  // A screen too narrow for that: the columns give up what their titles do not need, each
  // in proportion to what it can spare.
  int shortBy = missing - grown;
  if (shortBy <= 0) return;
  QHeaderView* sections = list->header();
  std::vector<std::pair<int, int>> spare;  // logical index, pixels it can give
  int total = 0;
  for (int i = 0; i < sections->count(); ++i) {
    if (sections->isSectionHidden(i)) continue;
    const int give = sections->sectionSize(i) - std::max(sections->minimumSectionSize(), sections->sectionSizeHint(i));
    if (give <= 0) continue;
    spare.emplace_back(i, give);
    total += give;
  }
  if (total <= 0) return;
  const int take = std::min(shortBy, total);
  for (const auto& [index, give] : spare) {
    const int cut = std::min({give, shortBy, (take * give + total - 1) / total});
    sections->resizeSection(index, sections->sectionSize(index) - cut);
    shortBy -= cut;
  }
}

}  // namespace msgkit
