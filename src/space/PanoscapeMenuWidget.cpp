// PanoscapeMenuWidget.cpp — the menu of a bus page's map slot: choose, create, rename, lock and delete maps, insert images.
#include "space/PanoscapeMenuWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "db/OrvPanoscape.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/OrvSpacePicItem.h"
#include "space/PanoscapeGraphicsScene.h"
#include "util/IPageController.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>

#include <new>

namespace msgkit {
namespace {

// The formats the file dialog offers; content decides, not the file name.
bool IsInsertableImageFormat(const QByteArray& format) {
  // Names are compared exactly and in lower case, so the caller lowers the reported format first.
  // The dialog also offers *.pnm, which is not listed here: such a file passes only when its
  // content is reported as a listed format such as pbm, pgm or ppm.
  static const char* const kInsertableFormats[] = {"png", "bmp", "xbm", "xpm", "pbm", "pgm",
                                                   "ppm", "jpeg", "jpg", "mng", "gif"};
  for (const char* name : kInsertableFormats) {
    if (format == name) return true;
  }
  return false;
}

// A file is refused, logged, before it is read in full when it breaks a picture limit
// that every client holds pictures to.
bool IsImageFileWithinLimits(const QString& path) {
  const PictureDecodeLimits limits = OrvSpacePicItem::GetDecodeLimits();
  const QByteArray name = path.toUtf8();
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  // The cheapest test comes first, before a reader opens the file. A file of exactly the limit
  // still passes.
  if (uint64_t(info.size()) > limits.maxFileBytes) {
    (void)WriteLogLine(kLogError, "Insert Image: %s holds %lld bytes, above the limit of %llu\n", name.constData(),
                       static_cast<long long>(info.size()), static_cast<unsigned long long>(limits.maxFileBytes));
    return false;
  }
  QImageReader reader(path);
  // Without this the reader would also go by the file extension, and a renamed file could be
  // judged by its name.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format().toLower();
  if (!IsInsertableImageFormat(format)) {
    (void)WriteLogLine(kLogError, "Insert Image: %s is not an image of the offered formats (%s)\n", name.constData(),
                       format.isEmpty() ? "unknown" : format.constData());
    return false;
  }
  const QSize size = reader.size();
  // Both factors are widened before multiplying, because 70000 x 70000 is 4.9 billion and would
  // overflow 32 bits.
  const uint64_t pixels = size.isValid() ? uint64_t(size.width()) * uint64_t(size.height()) : 0;
  if (pixels > limits.maxPixels) {
    (void)WriteLogLine(kLogError, "Insert Image: %s is %d x %d pixels, above the limit of %llu\n", name.constData(),
                       size.width(), size.height(), static_cast<unsigned long long>(limits.maxPixels));
    return false;
  }
  return true;
}

}  // namespace

PanoscapeMenuWidget::PanoscapeMenuWidget(int16_t slot, IControlPointValueUpdateGateway* valueGateway,
                                         IAutomationUpdateGateway* automationGateway, PanoscapeGraphicsScene* scene,
                                         IPageController* pageSource, QWidget* parent)
    : OrvMenuWidget(valueGateway, nullptr, 0, "default/maps/*", tr("Panoscape"), true, automationGateway,
                    kPanoscapeMenuOptions, parent),
      scene_(scene) {
  // The base constructor has run by now, so the separator and the new entry are added after
  // whatever it put into the menu.
  addSeparator();
  insertImage_ = addAction(tr("&Insert Image"));
  connect(insertImage_, &QAction::triggered, this, &PanoscapeMenuWidget::InsertImageRequested);
  // (Bus, Panoscape, slot, bus): the bus index goes into the fourth component.
  SetBaseAddress(ControlPointAddress(component::kBus, component::kPanoscape, slot));
  ControlPointAddress busOffset;
  busOffset.SetComponent(3, 1);
  SetOffsetAddress(0, busOffset);
  // The page source hands out a page only when asked; ask now, the view asks again once placed.
  SetPageSource(pageSource);
  if (pageSource != nullptr) pageSource->NotifyPageSubscriber(this);
  // Has to follow the creation of insertImage_, as an earlier run skips the entry and leaves it
  // enabled.
  UpdateActionStates();
}

PanoscapeMenuWidget::~PanoscapeMenuWidget() = default;

// The nothrow allocation turns a lack of memory into a null result, which the caller has to check
// for.
std::unique_ptr<OrvDBObject> PanoscapeMenuWidget::CreateObject() {
  std::unique_ptr<OrvDBObject> map(new (std::nothrow) OrvPanoscape());
  if (!map) MSGKIT_WARN_OUT_OF_MEMORY;
  return map;
}

bool PanoscapeMenuWidget::IsImageInsertAllowed() const {
  const int32_t id = GetSelectedObjectId();
  if (id < 0) return false;
  // An id can be selected without its object being known here; the entry then stays disabled,
  // since the lock state cannot be read.
  const OrvDBObject* map = GetObjectById(id);
  if (map == nullptr) return false;
  const ControlPointAddress address{int16_t(id)};
  const IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  if (gateway == nullptr || !gateway->IsActionPermitted(kEditPanoscapesAction, &address)) return false;
  // Permission alone is not enough: a locked map refuses images even from a user who may edit
  // maps.
  return (uint32_t(map->GetPermissionBits()) & kObjectBitUnlocked) != 0;
}

void PanoscapeMenuWidget::UpdateActionStates() {
  OrvMenuWidget::UpdateActionStates();
  // The base class runs this while it is built, before the entry exists.
  if (insertImage_ != nullptr) insertImage_->setEnabled(IsImageInsertAllowed());
}

void PanoscapeMenuWidget::InsertImageRequested() {
  if (imageDialog_ != nullptr) {
    // The dialog is reused, so its listing is read again to pick up files that came or went since
    // it was last open.
    imageDialog_->RereadDir();
  } else {
    const QString filter =
        tr("Images") + QStringLiteral(" (*.png *.bmp *.xbm *.xpm *.pnm *.jpg *.jpeg *.mng *.gif)");
    imageDialog_ = new OrvFileDialog(String("images"), filter, 3, this);  // kept as long as the menu
    imageDialog_->setWindowTitle(tr("Insert Image"));
    // Connected only when the dialog is created. Connecting on each request would run
    // InsertImages() several times for one choice.
    connect(imageDialog_, &OrvFileDialog::FilesSelected, this, &PanoscapeMenuWidget::InsertImages);
  }
  (void)ShowAndRaiseWindow(imageDialog_);
}

void PanoscapeMenuWidget::InsertImages(const QStringList& files) {
  if (files.isEmpty() || scene_ == nullptr) return;
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  if (gateway == nullptr) return;
  // The map is the one selected when the files are chosen, not when the dialog was opened. The id
  // is read once, so the whole batch goes to the same map.
  const int32_t mapId = GetSelectedObjectId();
  const bool several = files.size() > 1;
  // From here on no path may return before EndBatch(), or the batch would stay open.
  gateway->BeginBatch(several ? "Insert Images" : "Insert Image");
  bool failed = false;
  for (const QString& file : files) {
    // A refused file never reaches the loader, and a failure does not stop the loop: if the second
    // of three files is bad, the first and third are still tried.
    if (!IsImageFileWithinLimits(file) || scene_->LoadPictureFile(mapId, file) != 0) failed = true;
  }
  // Runs even after failures, so pictures that did load are kept and the batch is closed; its own
  // error counts as a failure too.
  if (gateway->EndBatch() != 0) failed = true;
  if (!failed) return;
  // One box covers the whole batch, however many files failed. The refusals logged above name the
  // single files.
  LogAndShowMessageBox(this, tr("Image Load Error"),
                       several ? tr("Error loading one or more images (unknown format?)")
                               : tr("Error loading image (unknown format?)"),
                       kLogError);
}

}  // namespace msgkit
