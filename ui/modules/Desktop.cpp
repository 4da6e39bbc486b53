// Loading the desktop module.
#include "Desktop.h"

#include "Modules.h"

namespace brevlon {

DesktopKit* LoadDesktopKit(std::string* error) {
    return LoadKit<DesktopKit>("libbrevlon-desktop.so", error);
}

} // namespace brevlon
