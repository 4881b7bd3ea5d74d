// Zeb9MixerSession.h — the frame mixer session: frame client commands, configuration, labels, statistics, scripts.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IndexRangeSet.h"
#include "db/SysexSubcueData.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "ravozo/MixerSession.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include <cstdint>

namespace msgkit {

class ScriptExecutionSession;

/// Command types of RunScriptCommand that do not forward a user command.
constexpr int16_t kScriptCommandPythonUnderscore = 0x3FFC;  // "python_*"
constexpr int16_t kScriptCommandBPython = 0x3FFD;           // "bpython"
constexpr int16_t kScriptCommandAnyPython = 0x3FFE;         // "*python*"
constexpr int16_t kScriptCommandRunText = 0x3FFF;           // the text is a script
/// Option-word bit (beyond the daemon's eight) that lets inline script text run.
constexpr uint32_t kRavozoFlagInlineScripts = 0x100;

/// The frame mixer session of the mixer daemon: a MixerSession that is also the frame's
/// configuration generator and its DSP subscription scheduler. It serves the frame
/// client commands ("ovt5" configuration, "ovt8".."ovtS" transport and drive commands),
/// publishes System Config, the default labels and the server statistics, hands the
/// subscription operations to the scheduler, and runs the background scripts of the
/// script slots. Abstract: the frame operations are the sysex frame session's.
/// Server loop thread only.
class Zeb9MixerSession : public MixerSession, public Zeb9ConfigGenerator, public Zeb9SubscriptionScheduler {
 public:
  /// `programPath` is the running program (quoted when it holds a blank); `configSender`
  /// (borrowed) carries the generated configuration.
  Zeb9MixerSession(const String& name, uint32_t options, const String& programPath, ISysexSender* configSender);
  ~Zeb9MixerSession() override;

  [[nodiscard]] const char* TypeName() const override { return "Zeb9MixerSession"; }

  /// Creates the empty "ovt5" configuration (-1 when none can be had), then attaches.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// The frame client commands; every other code goes to MixerSession.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// The earliest of the decks' pulse, MixerSession's and the next statistics time.
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// MixerSession's pulse, the decks' pulse, the statistics when due.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  // Gateway face: batches hold the scheduler; subscriptions go to it.
  void BeginBatch(const char* undoTitle = nullptr) override;
  [[nodiscard]] int32_t EndBatch() override;
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  /// Refused (-1) when a subscriber is given.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;

  // ---- Frame operations (the sysex frame session builds the sysexes) ----
  virtual void StopCueListPlayers(const IndexRangeSet& players) = 0;
  virtual void GoCueListPlayers(const IndexRangeSet& players) = 0;
  virtual void MoveCueListPlayers(const IndexRangeSet& players, int32_t delta) = 0;
  virtual void EndFades(bool finish) = 0;
  virtual void StopAllCueListPlayers(const IndexRangeSet& players) = 0;
  virtual void SendSysexSubcue(const SysexSubcueData& data) = 0;
  [[nodiscard]] virtual int32_t FormatDrive(int32_t frameId, int32_t driveId) = 0;
  [[nodiscard]] virtual int32_t RepairDrive(int32_t frameId, int32_t driveId) = 0;
  virtual void BackUpDrive(int32_t frameId, int32_t sourceDriveId, int32_t targetDriveId) = 0;
  virtual void RequestDriveStatus(int32_t frameId) = 0;
  virtual void SetDrivesMounted(int32_t frameId, bool mount) = 0;
  [[nodiscard]] virtual int32_t CreateVirtualDriveFile(int32_t clientSessionId, int32_t frameId, int32_t driveId) = 0;
  [[nodiscard]] virtual int32_t SetControlPointValuesWithParameters(const IControlPointAddressSet& addresses,
                                                                    const IControlPointValueSet& values,
                                                                    float waitSeconds, float fadeSeconds) = 0;
  virtual void SendConfigToFrames(bool autoSent, const MessageRef& sendRequest) = 0;
  [[nodiscard]] virtual int32_t SaveConfigToFlash() = 0;

  // ---- Configuration ----
  /// The configuration in force ("ovt5"); empty before attach.
  [[nodiscard]] const MessageRef& GetConfigMessage() const { return config_; }
  /// Installs `config` as "ovt5" does (it is kept; its "isautosent" is removed). The
  /// result of ResubscribeAll.
  [[nodiscard]] int32_t InstallConfig(const MessageRef& config);
  /// Unsets every label value and publishes the default labels of the configuration.
  void PublishDefaultLabels();
  /// The frame network address and netmask of the configuration (0 when none).
  [[nodiscard]] uint32_t GetFrameNetworkAddress() const { return frameNetworkAddress_; }
  [[nodiscard]] uint32_t GetFrameNetworkNetmask() const { return frameNetworkNetmask_; }
  [[nodiscard]] const String& GetProgramPath() const { return programPath_; }
  [[nodiscard]] int32_t GetNumScriptSlots() const { return numScriptSlots_; }
  /// The file the system's processor times are read from ("/proc/stat" by default).
  void SetProcessorTimesPath(const String& path) { processorTimesPath_ = path; }

  // ---- Scripts ----
  /// A script command from the frame or an OSC session: forwards `text` as a user
  /// command, or (kScriptCommandRunText) runs it as a script when inline scripts are on.
  [[nodiscard]] int32_t RunScriptCommand(int16_t type, const String& text);
  /// Sends "ovr6" {"ucmd" = text} to every session owning a node matching `pattern`
  /// (relative patterns match below any host and session).
  [[nodiscard]] int32_t SendUserCommand(const String& pattern, const String& text);
  /// Script Status of every slot to 0, Command and Label to "" (nothing without slots).
  void ResetScriptControlPoints();
  /// Whether inline script text (type 0x3FFF, from the frame or the network) may run.
  void SetInlineScriptsEnabled(bool enabled) { inlineScriptsEnabled_ = enabled; }
  [[nodiscard]] bool AreInlineScriptsEnabled() const {
    return inlineScriptsEnabled_ || (GetOptions() & kRavozoFlagInlineScripts) != 0;
  }
  /// Folder (ending in "/") whose files and script folders ("_support", "_quil",
  /// "_msgkit", "_scripts", "_python") named scripts run from; empty (the default): the
  /// "templates" folder beside the program.
  void SetScriptTemplatesFolder(const String& folder) { scriptTemplatesFolder_ = folder; }
  /// The running script of slot `index`, or null.
  [[nodiscard]] ScriptExecutionSession* FindScriptSession(int32_t index) const;

 protected:
  // Scheduler hooks.
  void ForgetCachedValues(const IControlPointAddressSet& addresses) override;
  void DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                const IControlPointValueSet& values) override;
  void ScriptControlPointChanged(const ControlPointAddress& address, const ControlPointValue& value) override;
  void LocalChangesDone() override;
  void SetActiveCueID(int32_t index, int32_t cueId) override;
  void SetActiveSubcueID(int32_t index, int32_t subcueId) override;
  void PulseTimeChanged() override;
  [[nodiscard]] bool IsApplyingLocalOnlyValues() const override;

  /// Publishes Server Memory and Server DSP; the next time is now + 1 s.
  void PublishStatistics(uint64_t nowMicros);

  // Script slots (Zeb9MixerSessionScripts.cpp).
  void SetScriptState(int32_t executionIndex, const String& command, int32_t state);
  [[nodiscard]] int32_t RunBackgroundScript(const String& fileName, const String& arguments, const String& code);
  /// -1 when the script could not start; then `*outFailure` (when given) says why.
  [[nodiscard]] int32_t StartScriptProcess(int32_t executionIndex, const String& command, const String& code,
                                           const String& temporaryFile, String* outFailure = nullptr);

 private:
  [[nodiscard]] int32_t HandleFrameCommand(AbstractReflectSession& from, const MessageRef& msg);
  /// The trusted file a script name stands for (0), or -1 (logged, the reason in
  /// `outFailure`) for a name that leaves the templates folder or is found nowhere while
  /// holding a separator.
  [[nodiscard]] int32_t ResolveScriptPath(const String& name, String& outPath, String& outFailure) const;
  /// Writes inline code to a new private file (mode 0600); 0 with its path, or -1 (logged).
  [[nodiscard]] int32_t WriteInlineScript(const String& code, String& outPath) const;
  void PrepareFirmwareUpload();
  /// The labels the configuration gives its channels, cards, buses and groups.
  void CollectDefaultLabels(ControlPointValueTable& labels) const;
  /// The load since the previous reading (0 to 1), or -1 when the times cannot be read.
  [[nodiscard]] float ReadProcessorLoad();

  MessageRef config_;
  MessageRef sendRequest_;
  uint64_t nextStatisticsMicros_ = 0;
  uint64_t previousIdleTicks_ = 0;
  uint64_t previousTotalTicks_ = 0;
  float lastMemoryUsage_ = 0.0f;  // kept while another process holds the shared usage area
  String programPath_;
  int32_t numScriptSlots_ = 0;
  uint32_t frameNetworkAddress_ = 0;
  uint32_t frameNetworkNetmask_ = 0;
  Hashtable<ControlPointAddress, ControlPointValue> pendingScriptChanges_;
  bool inlineScriptsEnabled_ = false;
  String processorTimesPath_;
  String scriptTemplatesFolder_;
  int32_t scriptAttachDepth_ = 0;  // above 0 while a started script attaches
};

}  // namespace msgkit
