#include "container/base32.h"

#include <gtest/gtest.h>
