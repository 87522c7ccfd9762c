// How long a statement may run: as long as it runs unless a read time-out was asked for,
// whatever the connect time-out; and a statement that outlasts the read time-out is
// reported lost (2013) and never sent again, so it takes effect once.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drivers_live.h"
#include "velmysql/drivers/mysql_base.h"
#include "velmysql/drivers/mysql_error.h"

namespace velmysql {
namespace {

using testing::AllRows;
using testing::DriverKind;
using testing::Exec;
using testing::RaisedMySQLError;

class TimeOuts : public testing::LiveDriverTest {
protected:
    MySQLConnectionHandle* ConnectWith(const std::vector<std::string>& options) {
        driver_->SetOptions(options);
        return Connect();
    }
};

TEST_P(TimeOuts, AStatementLongerThanTheConnectTimeOutCompletes) {
    MySQLConnectionHandle* h = ConnectWith({"connect_timeout=1"});
    ASSERT_NE(h, nullptr);
    const auto rows = AllRows(*driver_, h, "select sleep(2.5) as s");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::optional<std::string>("0"));
    driver_->Close(h);
}

TEST_P(TimeOuts, AStatementPastTheReadTimeOutIsLostOnceNotRepeated) {
    if (kind() == DriverKind::Embedded) GTEST_SKIP() << "the embedded server has no connection to time out";
    Exec(*driver_, conn_, "create or replace table drv_timeout (n int)");
    MySQLConnectionHandle* h = ConnectWith({"read_timeout=1", "autoreconnect=1"});
    ASSERT_NE(h, nullptr);
    const EMySQLError e = RaisedMySQLError([&] { Exec(*driver_, h, "insert into drv_timeout select sleep(2)"); });
    EXPECT_EQ(e.ErrorCode(), 2013) << e.what();
    driver_->Close(h);
    // The server finishes the statement it was given; nobody gives it a second time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto rows = AllRows(*driver_, conn_, "select count(*) from drv_timeout");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::optional<std::string>("1"));
    Exec(*driver_, conn_, "drop table drv_timeout");
}

std::string ParamName(const ::testing::TestParamInfo<DriverKind>& info) { return testing::KindName(info.param); }

INSTANTIATE_TEST_SUITE_P(Drivers, TimeOuts,
                         ::testing::Values(DriverKind::Direct, DriverKind::Library, DriverKind::Embedded), ParamName);

}  // namespace
}  // namespace velmysql
