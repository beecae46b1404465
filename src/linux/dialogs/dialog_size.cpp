/*
 * Computes a fixed dialog's inner size from its outer size and frame.
 */
#include "linux/dialogs/dialog_size.h"

namespace kestrelia {

QSize FixedDialogInnerSize(QSize outerPx, QSize frameExtraPx, QSize neededPx) {
    return (outerPx - frameExtraPx).expandedTo(neededPx);
}

}  // namespace kestrelia
