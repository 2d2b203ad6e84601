// The date tests run in a zone with daylight saving and a non-zero offset, so that "local time" cases
// cannot pass by coinciding with UTC. Set before any test asks ICU, Qt or the C library for the zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
class NewYorkTimeZoneEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }
};

[[maybe_unused]] testing::Environment *const s_environment = testing::AddGlobalTestEnvironment(new NewYorkTimeZoneEnvironment);
} // namespace
