#include "platform/ui/UINavigationItem.h"
