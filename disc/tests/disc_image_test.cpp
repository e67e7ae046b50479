#include <gtest/gtest.h>

#include "disc_image.h"

namespace morn {
namespace {

TEST(DiscImageTest, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace morn
