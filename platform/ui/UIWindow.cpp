#include "platform/ui/UIWindow.h"
