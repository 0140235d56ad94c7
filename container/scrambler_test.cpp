#include "container/scrambler.h"

#include <gtest/gtest.h>
