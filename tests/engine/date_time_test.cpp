/*
 * Checks the conversion from fractional days in local time to Unix seconds under fixed time zones.
 * Each test holds a TimeZone object while it converts, because the zone is process-wide state. The
 * expected results are worked out for UTC and then shifted by the zone's standard offset.
 */
#include "engine/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vellasto {
namespace {

// Sets TZ for one test and restores the previous value afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Copied before setenv can invalidate the pointer; an empty optional remembers that TZ was
        // unset.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value.
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

constexpr double kHour = 1.0 / 24;
// 2020-01-15 and 2020-07-15, 12:00 local, in days since 1899-12-30.
constexpr double kWinterNoon = 43845.5;
// 182 days after the winter date, as are the UTC seconds: 182 * 86400 = 15724800.
constexpr double kSummerNoon = 44027.5;
constexpr int64_t kWinterNoonUtc = 1579089600;
constexpr int64_t kSummerNoonUtc = 1594814400;

TEST(DateTimeToUnixSeconds, UtcIsDaysSince1970TimesSeconds) {
    TimeZone zone("UTC0");
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta), 0);
    // 1.25 * 86400 = 108000.
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta + 1.25), 108000);
    EXPECT_EQ(DateTimeToUnixSeconds(kWinterNoon), kWinterNoonUtc);
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta - 1), -86400);
}

TEST(DateTimeToUnixSeconds, SubtractsTheStandardOffsetAllYearRound) {
    {
        // POSIX zone strings count westward, so CET-1 lies one hour east of UTC and the offset is
        // +3600.
        TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(LocalStandardOffsetSeconds(), 3600);
        EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta + kHour), 0);
        EXPECT_EQ(DateTimeToUnixSeconds(kWinterNoon), kWinterNoonUtc - 3600);
        // Daylight saving is not applied: summer is converted with the winter offset too.
        EXPECT_EQ(DateTimeToUnixSeconds(kSummerNoon), kSummerNoonUtc - 3600);
    }
    {
        TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(LocalStandardOffsetSeconds(), -5 * 3600);
        EXPECT_EQ(DateTimeToUnixSeconds(kWinterNoon), kWinterNoonUtc + 5 * 3600);
    }
}

TEST(DateTimeToUnixSeconds, RoundsToTheNearestSecond) {
    TimeZone zone("UTC0");
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta + 10.4 / 86400), 10);
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta + 10.6 / 86400), 11);
    // Cutting off the fraction would give -10.
    EXPECT_EQ(DateTimeToUnixSeconds(kUnixDateDelta - 10.6 / 86400), -11);
}

}  // namespace
}  // namespace vellasto
