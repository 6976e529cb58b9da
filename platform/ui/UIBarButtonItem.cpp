#include "platform/ui/UIBarButtonItem.h"
