#include "linux/app/update_check_thread.h"

#include <pthread.h>

#include <mutex>
#include <thread>
#include <utility>

namespace kestrelia {

// Shared by the user-interface thread and the check thread, so that the
// check may outlive the window it reports to.
struct UpdateCheckThread::Delivery {
    std::mutex mutex;
    // Cleared by the user-interface thread when the check's result is no
    // longer wanted; the check thread reads it under the mutex.
    QObject* receiver = nullptr;
    // Called and destroyed on the user-interface thread only.
    OfferHandler onOffer;
};

UpdateCheckThread::UpdateCheckThread(QObject& receiver, OfferHandler onOffer)
    : delivery_(std::make_shared<Delivery>()) {
    delivery_->receiver = &receiver;
    delivery_->onOffer = std::move(onOffer);
}

UpdateCheckThread::~UpdateCheckThread() {
    OfferHandler dropped;
    {
        const std::lock_guard<std::mutex> lock(delivery_->mutex);
        delivery_->receiver = nullptr;
        dropped = std::move(delivery_->onOffer);
    }
}

void UpdateCheckThread::start(Check check) {
    std::thread([delivery = delivery_, check = std::move(check)] {
        pthread_setname_np(pthread_self(), "update-check");
        const std::optional<UpdateInfo> offer = check();
        if (!offer) {
            return;
        }
        const std::lock_guard<std::mutex> lock(delivery->mutex);
        if (delivery->receiver == nullptr) {
            return;
        }
        // Holding the mutex keeps the receiver from being let go while the
        // call is posted; once posted, the call goes with the receiver if
        // that is destroyed first.
        QMetaObject::invokeMethod(
            delivery->receiver,
            [delivery, offer = *offer] {
                if (delivery->receiver != nullptr) {
                    delivery->onOffer(offer);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace kestrelia
