#include "container/klegacyaescodec.h"

#include <gtest/gtest.h>
