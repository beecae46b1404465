/*
 * Posts the stored callback to context's event queue, so it runs later on context's own thread.
 */
#include "linux/app/queued_notice.h"

#include <utility>

namespace kestrelia {

QueuedNotice::QueuedNotice(QObject& context, std::function<void()> onUiThread)
    : context_(context), onUiThread_(std::move(onUiThread)) {}

void QueuedNotice::post() {
    QMetaObject::invokeMethod(&context_, onUiThread_, Qt::QueuedConnection);
}

}  // namespace kestrelia
