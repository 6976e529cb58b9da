#include "platform/ui/UIScreen.h"
