// ProjectChecksumWidget.h — a label telling whether a reported checksum matches the expected one.
#pragma once

#include "widgets/OrvLabelWidgets.h"

#include <QString>

#include <cstdint>

namespace msgkit {

/// Compares its bound control point (an int32 checksum) with an expected checksum, given
/// by the owner or, for -1, followed from the server's checksum control point. Shows the
/// match text in dark green only for an int32 value equal to a known expected checksum,
/// the mismatch text in red for any other value, or the no-value text in the normal text
/// colour while no value is known. A stale widget never shows the match.
class ProjectChecksumWidget : public OrvLabelWidget {
 public:
  ProjectChecksumWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                        const QString& matchText, const QString& mismatchText, const QString& noValueText,
                        QWidget* parent, int32_t expectedChecksum);

  void SetStale(bool stale);
  void SetExpectedChecksum(int32_t expected);
  [[nodiscard]] int32_t GetExpectedChecksum() const { return expected_; }
  /// The owner gave the expected checksum, or the server published one as an int32.
  [[nodiscard]] bool HasExpectedChecksum() const { return expectedKnown_; }
  /// The bound value is an int32 equal to the known expected checksum.
  [[nodiscard]] bool IsMatching() const;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  /// The control point's tip and " is <actual>, expected <expected>", both unsigned 32-bit.
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 private:
  [[nodiscard]] int32_t ActualChecksum() const;

  int32_t expected_;
  bool expectedKnown_;
  QString matchText_;
  QString mismatchText_;
  QString noValueText_;
  bool stale_ = false;
};

}  // namespace msgkit
