// WidgetTestSupport.h — catches the value drags control widgets start, instead of running Qt's drag loop.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QMimeData>

#include <memory>

namespace msgkit_test {

/// While alive, value drags land in `last` instead of starting.
class DragRecorder {
 public:
  DragRecorder() {
    Last().reset();
    msgkit::SetValueDragStarter(&Record);
  }
  ~DragRecorder() {
    msgkit::SetValueDragStarter(nullptr);
    Last().reset();
  }
  DragRecorder(const DragRecorder&) = delete;
  DragRecorder& operator=(const DragRecorder&) = delete;

  /// The mime data of the last drag started, or null.
  static std::unique_ptr<QMimeData>& Last() {
    static std::unique_ptr<QMimeData> last;
    return last;
  }

 private:
  static int32_t Record(QWidget*, QMimeData* mime) {
    Last().reset(mime);
    return 0;
  }
};

}  // namespace msgkit_test
