#include "platform/ui/UINavigationController.h"
