// DriveSetupTexts.cpp — byte counts as the drive dialogs show them.
#include "tapxd/DriveSetupTexts.h"

#include <QCoreApplication>

namespace msgkit {

// Dividing comes before taking the absolute value, so even the smallest int64 can be negated
// without overflow. The sign goes on last and the comma loop sees digits only.
QString FormatMegabytesText(int64_t bytes) {
  const int64_t megabytes = bytes / (1024 * 1024);
  QString digits = QString::number(megabytes < 0 ? -megabytes : megabytes);
  // Working from the right keeps the positions still to come valid: "1234567" gets a comma at 4,
  // then at 1, giving "1,234,567".
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  if (megabytes < 0) digits.prepend(QLatin1Char('-'));
  return digits + QStringLiteral("MB");
}

QString FormatByteSize(int64_t bytes) {
  constexpr int64_t kKilo = 1024;
  constexpr int64_t kMega = kKilo * 1024;
  constexpr int64_t kGiga = kMega * 1024;
  // Each limit belongs to the larger unit: 1023 gives "1023 bytes", 1024 gives "1.0KB".
  if (bytes < kKilo) return QCoreApplication::translate("DriveSetup", "%1 bytes").arg(bytes);
  if (bytes < kMega) return QCoreApplication::translate("DriveSetup", "%1KB").arg(double(bytes) / kKilo, 0, 'f', 1);
  if (bytes < kGiga) return QCoreApplication::translate("DriveSetup", "%1MB").arg(double(bytes) / kMega, 0, 'f', 1);
  return QCoreApplication::translate("DriveSetup", "%1GB").arg(double(bytes) / kGiga, 0, 'f', 2);
}

}  // namespace msgkit
