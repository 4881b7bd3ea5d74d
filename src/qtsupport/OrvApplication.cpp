// OrvApplication.cpp — argument storage, options and task counting of the application object.
#include "qtsupport/OrvApplication.h"

#include <QFont>

#include <cstdlib>

namespace msgkit {

namespace {

constexpr int kDefaultFontPixelSize = 11;

}  // namespace

OrvApplicationArguments::OrvApplicationArguments(const Queue<String>& args) {
  for (uint32_t i = 0; i < args.GetNumItems(); ++i) storage.append(QByteArray(args[i].Cstr()));
  for (QByteArray& arg : storage) vector.append(arg.data());
  count = int(storage.size());
  vector.append(nullptr);  // argv[argc] is null, as for main()
}

OrvApplication::OrvApplication(OrvApplicationArguments* arguments)
    : QApplication(arguments->count, arguments->vector.data()), storage_(arguments) {
  for (const QByteArray& arg : storage_->storage) (void)arguments_.AppendItem(String(arg.constData()));
  int fontSize = kDefaultFontPixelSize;
  for (uint32_t i = 0; i < arguments_.GetNumItems(); ++i) {
    if (arguments_[i].StartsWith("fontsize=")) fontSize = atoi(arguments_[i].Cstr() + 9);
  }
  if (fontSize >= 1) {
    QFont font = QApplication::font();
    font.setPixelSize(fontSize);
    QApplication::setFont(font);
  }
  QuitWhenAllDone();
}

void OrvApplication::QuitWhenAllDone() {
  disconnect(quitConnection_);
  quitConnection_ = connect(this, &OrvApplication::AllDone, this, &QCoreApplication::quit);
}

OrvApplication::~OrvApplication() = default;

void OrvApplication::TaskStarted() { ++taskCount_; }

void OrvApplication::TaskCompleted() {
  if (allDone_) return;
  if (--taskCount_ > 0) return;
  allDone_ = true;
  Q_EMIT AllDone();
}

OrvApplication* GetOrvApplication() { return qobject_cast<OrvApplication*>(QCoreApplication::instance()); }

OrvApplication* CreateOrvApplication(const Queue<String>& args) {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  // Owned by OrvMain, deleted after the event loop; the arguments go with it.
  auto* app = new OrvApplication(new OrvApplicationArguments(args));
  app->TaskStarted();
  QApplication::setDesktopSettingsAware(false);
  return app;
}

}  // namespace msgkit
