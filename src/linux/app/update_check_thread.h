#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "core/update/update_decision.h"

namespace kestrelia {

// Runs the start-up update check on a thread of its own and hands an offer
// to the user-interface thread as a queued call. Nothing waits for that
// thread: a check still blocked on the network neither delays the exit nor
// reaches a window that has gone. Made, started and destroyed on the
// user-interface thread.
class UpdateCheckThread {
  public:
    using Check = std::function<std::optional<UpdateInfo>()>;
    using OfferHandler = std::function<void(const UpdateInfo&)>;

    // onOffer runs in receiver's thread, and only while both this object and
    // receiver exist.
    UpdateCheckThread(QObject& receiver, OfferHandler onOffer);
    // Drops an offer still to come; does not wait for the check.
    ~UpdateCheckThread();
    UpdateCheckThread(const UpdateCheckThread&) = delete;
    UpdateCheckThread& operator=(const UpdateCheckThread&) = delete;

    // Runs check once on a new thread.
    void start(Check check);

  private:
    struct Delivery;
    std::shared_ptr<Delivery> delivery_;
};

}  // namespace kestrelia
