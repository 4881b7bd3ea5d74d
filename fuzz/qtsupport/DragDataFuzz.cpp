// DragDataFuzz.cpp — clipboard bytes of any program through the drag-data header and payload parser.
#include "support/FuzzSetup.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QMimeData>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  {
    msgkit::SV4DragDropHeader header;
    if (header.Unflatten(data, uint32_t(size)) == 0 && header.FlattenedSize() > size) abort();

    QMimeData mime;
    mime.setData(QString::fromLatin1(msgkit::kSV4DragMimeType),
                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    int32_t payloadSize = -1;
    msgkit::String description;
    const QByteArray bytes = msgkit::ParseDragMimeData(&mime, nullptr, nullptr, nullptr, &description, &payloadSize);
    if (!bytes.isEmpty()) {
      // The payload must lie inside the data, after the header and its description.
      if (payloadSize < 0 || payloadSize > bytes.size() || 21 + int64_t(description.Length()) + payloadSize != bytes.size()) {
        abort();
      }
      const msgkit::DragPayload payload(true, &mime);
      msgkit::MessageRef message;
      int32_t modifiers = 0;
      (void)payload.GetMessage(message, modifiers);
    }
  }
  return 0;
}
