// IPanoscapeSceneHost.h — what a Panoscape scene asks of the window that owns it.
#pragma once

#include <QObject>
#include <QPalette>

#include <cstdint>
#include <span>

namespace msgkit {

/// Emits ConfigChanged() when the mixer configuration (and with it the tables of valid
/// buses and outputs) changed. The window owns one and emits it; scenes connect to it.
class PanoscapeSceneHostNotifier : public QObject {
  Q_OBJECT
 public:
  explicit PanoscapeSceneHostNotifier(QObject* parent = nullptr) : QObject(parent) {}

 Q_SIGNALS:
  void ConfigChanged();
};

/// The Panoscape window as its scenes see it: the palette the map colours start from,
/// the Panoscape buses and the outputs the configuration offers, and the change signal.
/// The window outlives its scenes. GUI thread only.
class IPanoscapeSceneHost {
 public:
  virtual ~IPanoscapeSceneHost() = default;

  [[nodiscard]] virtual QPalette GetScenePalette() const = 0;
  /// Zero-based bus indices, in the window's order.
  [[nodiscard]] virtual std::span<const int16_t> GetValidPanoscapeBuses() const = 0;
  /// Zero-based output numbers, in the window's order.
  [[nodiscard]] virtual std::span<const int16_t> GetValidOutputs() const = 0;
  /// Null when the host never changes its configuration.
  [[nodiscard]] virtual PanoscapeSceneHostNotifier* GetSceneHostNotifier() = 0;
};

}  // namespace msgkit
