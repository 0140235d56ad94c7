#include "container/crc.h"

#include <gtest/gtest.h>
