// WaveformRenderList.h — the batch waveform rendering jobs of one frame's drives, worked through one keyed request at a time.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"
#endif

#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace msgkit {

class IControlPointValueSubscriber;
class IControlPointValueUpdateGateway;
class OrvFileDialog;

/// Most jobs the list holds; further names are ignored.
inline constexpr uint32_t kMaxRenderJobs = 64;
/// Samples rendered per request.
inline constexpr int64_t kRenderChunkSamples = 2000000;
inline constexpr const char* kExpandKeyPrefix = "__tapx_ep_";
inline constexpr const char* kRenderKeyPrefix = "__tapx_pr_";

/// The job key of a local file name: its path inside "tapxaudio/" (else its bare name),
/// pattern characters escaped, ";" as a one-character wildcard, under
/// "/mnt/scsi*/tapxaudio/". Empty (logged) for a path that would leave the audio folder.
[[nodiscard]] String ToServerRenderPath(const QString& localName);
/// Background of a job's row by its state.
[[nodiscard]] QColor GetRenderJobColor(bool active, float progress);

/// One job: its key (path or pattern on the server), progress (negative: waiting), the
/// position and length last reported, and whether work remains.
class RenderWaveformsItem : public OrvListItem {
 public:
  RenderWaveformsItem(OrvListWidget* list, const String& key);

  [[nodiscard]] const String& GetKey() const { return key_; }
  [[nodiscard]] float GetProgress() const { return progress_; }
  [[nodiscard]] bool IsActive() const { return active_; }
  void SetKey(const String& key);
  void SetProgress(float progress);
  void SetActive(bool active);

  int64_t position = 0;
  int64_t length = INT64_MAX;

  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  void Refresh();

  String key_;
  float progress_ = -1.0f;
  bool active_ = true;
};

/// The render list; accepts dropped files.
class RenderWaveformsListWidget : public OrvListWidget {
  Q_OBJECT
 public:
  RenderWaveformsListWidget(const QString* labels, const QString* sizingTexts, QWidget* parent,
                            std::function<void(const QStringList&)> addFiles);
  /// Hands the dropped URLs' file names to the list; false without URLs.
  bool DropFiles(const QMimeData* mimeData);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void(const QStringList&)> addFiles_;
};

/// The "Batch Waveform Rendering" page: a label until a frame configuration arrives,
/// then the job list. Requests go out through `gateway` in the name of `requester`,
/// whose keyed replies are handed to HandleKeyedReply.
class WaveformRenderList : public QStackedWidget {
  Q_OBJECT
 public:
  WaveformRenderList(IControlPointValueUpdateGateway* gateway, IControlPointValueSubscriber* requester,
                     int32_t frameIndex, int16_t renderUnit, std::function<void()> statusChanged,
                     QWidget* parent = nullptr);
  ~WaveformRenderList() override;

  /// Some job still has work to do.
  [[nodiscard]] bool IsRenderingActive() const;
  /// The remove buttons from the selection and the jobs' states.
  void UpdateButtons();
  /// Sends the request of the first active job when a unit, the connection and no
  /// outstanding request allow it.
  void SendNextRequestIfDue();
  /// True when `key` answered the outstanding render request (then handled).
  bool HandleKeyedReply(const String& key, const ControlPointAddressSetRef& addresses,
                        const ControlPointValueSetRef& values);
  /// The frame configuration: picks this frame's playback unit and the page.
  void ConfigUpdated(const ControlPointValue& value);
  void ConnectionChanged();
  /// Every job and the outstanding request forgotten.
  void Clear();

  void AddRenderFiles(const QStringList& names, bool serverForm);
  void AddRenderFile(const QString& name, bool serverForm);
  int32_t RemoveRenderJob(const String& key);
  void RemoveJobs(bool selected);

  [[nodiscard]] RenderWaveformsListWidget* GetList() const { return list_; }
  [[nodiscard]] RenderWaveformsItem* GetJob(const String& key) const;
  [[nodiscard]] std::vector<RenderWaveformsItem*> GetJobs() const { return jobs_; }
  [[nodiscard]] const String& GetPendingKey() const { return pendingKey_; }
  [[nodiscard]] int16_t GetRenderUnit() const { return renderUnit_; }
  [[nodiscard]] QCheckBox* GetPauseBox() const { return pauseBox_; }

  QPushButton* addButton = nullptr;
  QPushButton* removeSelectedButton = nullptr;
  QPushButton* removeFinishedButton = nullptr;
  QPushButton* renderAllButton = nullptr;

 public Q_SLOTS:
  void AddEntireDiskButtonClicked();
  void AddFilesButtonClicked();
  void RemoveSelectedFilesButtonClicked();
  void RemoveCompletedFilesButtonClicked();
  void AddRenderFiles(const QStringList& names);
  void TogglePauseRender();

 private:
  [[nodiscard]] ControlPointAddress TargetAddress(int16_t kind) const;
  void AddKeys(const std::vector<String>& keys, bool serverForm);
  void ApplyExpandReply(RenderWaveformsItem* job, const ControlPointValue& value);
  void ApplyRenderReply(RenderWaveformsItem* job, const ControlPointValue& value);
  void Changed();

  IControlPointValueUpdateGateway* gateway_;
  IControlPointValueSubscriber* requester_;
  int32_t frameIndex_;
  int16_t renderUnit_;
  int16_t defaultRenderUnit_;
  std::function<void()> statusChanged_;
  std::vector<RenderWaveformsItem*> jobs_;  // the job table's order
  String pendingKey_;
  ControlPointAddress pendingTarget_;
  RenderWaveformsListWidget* list_ = nullptr;
  QCheckBox* pauseBox_ = nullptr;
  QPointer<OrvFileDialog> fileDialog_;
};

}  // namespace msgkit
