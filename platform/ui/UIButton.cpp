#include "platform/ui/UIButton.h"
