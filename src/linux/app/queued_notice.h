#pragma once

#include <QObject>

#include <functional>

#include "core/capture/finish_notice.h"

namespace kestrelia {

// Runs onUiThread on context's thread, after the events already waiting
// there. post may come from any thread and returns at once; one that is
// still waiting when context goes is dropped with it.
class QueuedNotice final : public FinishNotice {
  public:
    QueuedNotice(QObject& context, std::function<void()> onUiThread);
    void post() override;

  private:
    QObject& context_;
    std::function<void()> onUiThread_;
};

}  // namespace kestrelia
