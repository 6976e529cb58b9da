#include "platform/foundation/RunLoop.h"
#include <gtest/gtest.h>
TEST(RunLoop, Placeholder) { RunLoop loop; SUCCEED(); }
