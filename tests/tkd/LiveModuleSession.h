// LiveModuleSession.h — a module session on no socket, connected and identified, so the logic its maker makes is live.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstdint>

namespace msgkit::tktest {

/// Installs `maker` for module type `type`, makes a module session with the given mixer and
/// automation gateways, connects it and lets the module identify itself as that type. The
/// maker is removed and the session released when the object goes.
class LiveModuleSession {
 public:
  LiveModuleSession(int32_t type, TKModuleLogicMaker maker,
                    IControlPointValueUpdateGateway* mixer = nullptr,
                    IAutomationUpdateGateway* automation = nullptr)
      : type_(type) {
    SetTKModuleLogicMaker(type, maker);
    TKModuleSessionArgs args;
    args.nodeName = "127.0.0.1";
    args.description = "127.0.0.1";
    args.typeName = "Module Session";
    args.mixerGateway = mixer;
    args.automationGateway = automation;
    session_.SetItem(new TKModuleSession(args));
    module_ = static_cast<TKModuleSession*>(session_.GetItem());
    module_->InstallGateway(AbstractMessageIOGatewayRef(module_->CreateDefaultGateway()));
    module_->OnAsyncConnectCompleted();
    const uint8_t announce[4] = {uint8_t(type), 1, 0, 0};
    module_->ModuleCommandReceived(kModuleReportIdentity, 1, announce, 4);
  }
  ~LiveModuleSession() {
    session_.ReleaseItem();
    SetTKModuleLogicMaker(type_, nullptr);
  }
  LiveModuleSession(const LiveModuleSession&) = delete;
  LiveModuleSession& operator=(const LiveModuleSession&) = delete;

  [[nodiscard]] TKModuleSession& Module() const { return *module_; }
  /// The live logic as a T, or null.
  template <class T>
  [[nodiscard]] T* Logic() const {
    return dynamic_cast<T*>(module_->GetModuleLogic(type_, false));
  }
  /// The mixer's configuration as its {System, Config} point brings it.
  void SetConfig(const ConfigRef& config) const {
    module_->ControlPointValueUpdated(
        ControlPointAddress(component::kSystem, component::kConfig),
        ControlPointValue(config));
  }

 private:
  int32_t type_;
  AbstractReflectSessionRef session_;
  TKModuleSession* module_ = nullptr;
};

}  // namespace msgkit::tktest
