/*
 * Ties each control's C++ type to the string a layout names it by, so renaming a class must leave
 * its string as it is.
 */
#include "controls/ControlClasses.h"

#include "controls/LinearWheelControl.h"
#include "controls/MultiStateButton.h"
#include "controls/TrackPadControl.h"
#include "platform/ui/ViewClassRegistry.h"

void registerControlClasses()
{
    auto& registry = ViewClassRegistry::shared();
    registry.registerClass<TrackPadControl>("TrackPadControl");
    registry.registerClass<MultiStateButton>("MultiStateButton");
    registry.registerClass<LinearWheelControl>("LinearWheelControl");
}
