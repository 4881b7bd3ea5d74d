// ProgressBarDialog.h — the standard window's dialog of bulk transfers, one progress row per operation.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#endif

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace msgkit {

class OrvStandardWindow;
class ProgressBarDialog;
class ProjectChecksumWidget;

/// The DSP index of the frame's emulator, always listed after the configured DSPs.
constexpr int16_t kEmulatorDspIndex = 56;
/// A confirmed DSP row stays this long before it goes.
constexpr uint64_t kProgressLingerMicros = 250000;
/// A row whose transfer moves no byte and whose end marker does not come back for this
/// long ends, saying which server did not answer.
constexpr uint64_t kProgressTransferTimeoutMicros = 60000000;
/// After the transfer, a row whose DSPs confirm nothing more for this long ends, naming
/// the DSPs that did not confirm.
constexpr uint64_t kProgressDspTimeoutMicros = 20000000;

/// Progress operation modes: plain, then wait for DSP checksums or DSP track counts.
enum class ProgressMode : int32_t { kPlain = 0, kDspChecksums = 1, kDspTrackCounts = 2 };

/// One operation's row: a caption above a bar that follows the bytes of the operation,
/// and, in the DSP modes, a panel with one status per DSP that must confirm the data
/// before the row finishes. Child of its dialog; GUI thread only.
class ProgressBarItem : public QWidget, public IControlPointValueSubscriber {
 public:
  ProgressBarItem(ProgressBarDialog* dialog, OrvStandardWindow* window, int32_t id, const QString& caption,
                  int32_t connection, int32_t direction, int32_t mode);
  ~ProgressBarItem() override;

  /// `fraction` of the bytes moved (0..1); after sending, the share of confirmed DSPs.
  void SetProgress(float fraction);
  [[nodiscard]] bool IsFinished();
  [[nodiscard]] bool IsDspConfirmed(uint32_t index) const;
  void SetTrackCount(int32_t count);
  /// The end marker came back (or the connection went).
  void MarkSent();
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] int32_t GetId() const { return id_; }
  [[nodiscard]] int32_t GetConnection() const { return connection_; }
  [[nodiscard]] int32_t GetDirection() const { return direction_; }
  [[nodiscard]] int32_t GetProgressValue() const;
  [[nodiscard]] QString GetCaption() const;
  [[nodiscard]] uint32_t GetNumStatusWidgets() const { return statusWidgets_.GetNumItems(); }
  [[nodiscard]] ProjectChecksumWidget* GetStatusWidget(uint32_t i) const;
  [[nodiscard]] QWidget* GetStatusPanel() const { return panel_; }
  /// The row ended at a time-out, not on its answers.
  [[nodiscard]] bool IsTimedOut() const { return timedOut_; }
  /// What was not answered when the row timed out: the server, or the DSPs.
  [[nodiscard]] QString GetUnansweredText() const;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildPanel(const ControlPointValue& config);
  // Sent and, in the DSP modes, confirmed (then lingered).
  [[nodiscard]] bool IsAnswered();
  // The status's expected checksum is known and, for checksums, not the one from before the row.
  [[nodiscard]] bool HasCurrentExpectedChecksum(const ProjectChecksumWidget& status) const;
  // The server's checksum from before the row's data; the first one the row learns counts.
  void NoteChecksumAtBegin(const ControlPointValue& value);
  // The DSP's checksum was heard to change while the row ran: a new answer, whatever it equals.
  [[nodiscard]] bool HasAnsweredAnew(uint32_t index) const;
  void NoteDspAnswer(int16_t dsp, const ControlPointValue& value);
  // A status shows its match only once sent with a current expected checksum.
  void RefreshStatusStaleness();

  ProgressBarDialog* dialog_;
  OrvStandardWindow* window_;
  QProgressBar* bar_;
  QLabel* caption_;
  QVBoxLayout* layout_;
  int32_t id_;
  int32_t connection_;
  int32_t direction_;
  int32_t mode_;
  bool sent_ = false;
  bool firstDspOnly_ = false;
  Queue<ProjectChecksumWidget*> statusWidgets_;
  QPointer<QWidget> panel_;
  bool panelBuilt_ = false;
  uint64_t lingerDeadlineMicros_ = ~uint64_t{0};
  Queue<int16_t> dspIndices_;  // of the status widgets, in order
  // Progress seen last (sent, bar value, confirmed DSPs) and when it last changed.
  int64_t lastProgress_ = -1;
  uint64_t lastChangeMicros_ = 0;
  bool timedOut_ = false;
  // Per DSP index, in DSP checksum mode: the last checksum the row heard from it, and whether
  // it changed since the row began. Kept over rebuilt panels; out of memory, a DSP without an
  // entry needs a checksum other than the one before.
  struct DspAnswers {
    bool heard = false;
    int32_t last = 0;
    bool changed = false;
  };
  Hashtable<int16_t, DspAnswers> dspAnswers_;
  // The server's checksum when the row began: held by the window's chain then, else the
  // first report to the row.
  bool seenServerChecksum_ = false;
  bool hasChecksumAtBegin_ = false;
  int32_t checksumAtBegin_ = 0;
};

/// Lists the window's running transfer operations; rows leave once finished and the
/// dialog hides when empty. Child of its window, created on first use and kept; GUI
/// thread only.
class ProgressBarDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressBarDialog(OrvStandardWindow* window);

  /// Replaces any row of the same id.
  void AddItem(int32_t id, const QString& caption, int32_t connection, int32_t direction, int32_t mode);
  /// Reads each row's transfer fraction, then drops the finished rows.
  void Update();
  void RemoveItems(bool all);
  void FinishItem(int32_t id);
  void SetTrackCount(int32_t count);
  [[nodiscard]] uint32_t GetNumItems() const { return items_.GetNumItems(); }
  /// The row of `id`, or null.
  [[nodiscard]] ProgressBarItem* GetItem(int32_t id) const;
  /// Time-outs of the rows (tests shorten them).
  void SetTimeouts(uint64_t transferMicros, uint64_t dspMicros) {
    transferTimeoutMicros_ = transferMicros;
    dspTimeoutMicros_ = dspMicros;
  }
  [[nodiscard]] uint64_t GetTransferTimeout() const { return transferTimeoutMicros_; }
  [[nodiscard]] uint64_t GetDspTimeout() const { return dspTimeoutMicros_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  OrvStandardWindow* window_;
  QVBoxLayout* layout_;
  Hashtable<int32_t, ProgressBarItem*> items_;
  bool sizeDirty_ = false;
  bool activatePending_ = true;
  uint64_t transferTimeoutMicros_ = kProgressTransferTimeoutMicros;
  uint64_t dspTimeoutMicros_ = kProgressDspTimeoutMicros;
};

}  // namespace msgkit
