#include "container/kaescodec.h"

#include <gtest/gtest.h>
