#pragma once

#include "core/app/main_presenter.h"
#include "core/settings/settings_store.h"

namespace kestrelia {

// What the control window starts with, from the choices the store kept:
// each damaged value falls back to its own default, and a folder that is
// gone (or is a file now) to the Pictures folder's "Kestrelia". The region
// is the whole primary screen, as at every start.
PresenterStart StartFromStore(SettingsStore& store);

}  // namespace kestrelia
