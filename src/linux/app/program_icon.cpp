#include "linux/app/program_icon.h"

namespace kestrelia {

QIcon ProgramIcon() {
    // The Windows icon file holds every size the desktop asks for.
    return QIcon(QStringLiteral(":/kestrelia/kestrelia.ico"));
}

}  // namespace kestrelia
