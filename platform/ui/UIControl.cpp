#include "platform/ui/UIControl.h"
