// PanoscapeBusTestSupport.h — a shown Panoscape bus page for bus 1 on a recording control-point gateway that can deliver values to the page's widgets.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "space/PanoscapeBus.h"
#include "space/SceneTestSupport.h"
#include "util/SimplePageController.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace msgkit_test {

/// A recording gateway that also tells the current subscribers of an address its new value.
class DeliveringGateway : public msgkit::testkit::RecordingGateway {
 public:
  void Deliver(const msgkit::ControlPointAddress& address, const msgkit::ControlPointValue& value) {
    SetKnownValue(address, value);
    std::vector<msgkit::IControlPointValueSubscriber*> targets;
    for (const msgkit::testkit::GatewayCall& call : calls) {
      if (call.op != "Subscribe" && call.op != "Unsubscribe") continue;
      for (const msgkit::ControlPointAddress& a : call.addresses) {
        if (a != address) continue;
        auto* who = const_cast<msgkit::IControlPointValueSubscriber*>(call.subscriber);
        if (call.op == "Subscribe") {
          targets.push_back(who);
        } else {
          std::erase(targets, who);
        }
      }
    }
    for (const msgkit::IControlPointValueSubscriber* gone : unregistered) std::erase(targets, gone);
    for (msgkit::IControlPointValueSubscriber* who : targets) who->ControlPointValueUpdated(address, value);
  }
  /// The (address, value) pairs of every Set call since `from`, in order.
  std::vector<std::pair<msgkit::ControlPointAddress, msgkit::ControlPointValue>> SetPairs(size_t from = 0) const {
    std::vector<std::pair<msgkit::ControlPointAddress, msgkit::ControlPointValue>> out;
    for (size_t i = from; i < calls.size(); ++i) {
      if (calls[i].op != "Set") continue;
      for (size_t n = 0; n < calls[i].addresses.size(); ++n) {
        out.emplace_back(calls[i].addresses[n], calls[i].values[n]);
      }
    }
    return out;
  }
};

inline msgkit::ControlPointAddress BusTrajectory(int16_t detail, int16_t bus) {
  using namespace msgkit::component;
  return msgkit::ControlPointAddress(kBus, kTrajectory, detail, bus);
}
inline msgkit::ControlPointAddress BusMap(int16_t slot, int16_t bus) {
  using namespace msgkit::component;
  return msgkit::ControlPointAddress(kBus, kPanoscape, slot, bus);
}

/// A page of bus 1 (the page source gives it (1, 0, 0)) with the default display word,
/// shown at 1000 x 800, its control points on `values`.
class PanoscapeBusFixture : public ::testing::Test {
 protected:
  static constexpr int16_t kBus = 1;

  void SetUp() override {
    ASSERT_NE(QApplication::instance(), nullptr);
    MakePage();
  }
  void MakePage() {
    page_.reset();
    values_.calls.clear();  // the old page's subscriptions are gone with it
    values_.unregistered.clear();
    page_ = std::make_unique<msgkit::PanoscapeBus>(&host_, &automation_, &values_, &values_, &pages_,
                                                   msgkit::ConfigRef(), nullptr);
    pages_.PageChanged(kBus, 0, 0);
    page_->SetDisplayBits(msgkit::kDefaultMapDisplayFlags);
    page_->resize(1000, 800);
    page_->show();
  }
  /// Map `id` in a slot (kA or kB) and trajectory `id` chosen, and their objects loaded
  /// into scene A (editable unless asked).
  void ChooseMapAndTrajectory(int32_t mapId, int32_t trajectoryId, bool editable = true) {
    using namespace msgkit;
    values_.Deliver(BusMap(component::kA, kBus), ControlPointValue(mapId));
    values_.Deliver(BusTrajectory(component::kID, kBus), ControlPointValue(trajectoryId));
    PanoscapeGraphicsScene* scene = page_->GetScene(0);
    scene->NodeUpdatesBegin();
    scene->NodeDataUpdated(String(("default/maps/" + std::to_string(mapId)).c_str()),
                           OwnerArchive<OrvPanoscape>(editable));
    scene->NodeDataUpdated(String(("default/traj/" + std::to_string(trajectoryId)).c_str()),
                           OwnerArchive<OrvTrajectory>(editable));
    scene->NodeUpdatesDone();
    page_->UpdateButtonsStatus();
  }

  FakeSceneHost host_;
  SceneAutomationGateway automation_;
  DeliveringGateway values_;
  msgkit::SimplePageController pages_;
  std::unique_ptr<msgkit::PanoscapeBus> page_;  // last: goes first
};

/// The share of `image`'s pixels that are clearly red (red well above green and blue).
inline double RedShare(const QImage& image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() - std::max(c.green(), c.blue()) > 60) ++red;
    }
  }
  return image.width() * image.height() > 0 ? double(red) / (image.width() * image.height()) : 0.0;
}

}  // namespace msgkit_test
