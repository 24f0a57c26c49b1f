// The controls of the plugin panels make their own UI items through the items' seams.
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

namespace {

class ItemsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { UIItemsSetUp::classSetUp(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ItemsEnvironment);

} // namespace
