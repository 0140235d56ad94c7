#include "container/klicencefile.h"

#include <gtest/gtest.h>

namespace {

TEST(KLicenceFile, Placeholder) {}

}  // namespace
