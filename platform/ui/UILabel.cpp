#include "platform/ui/UILabel.h"
