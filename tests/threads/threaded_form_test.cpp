// TMySQLThreaded in a stored form: its properties and events are written and read back.

#include <gtest/gtest.h>

#include <string>

#include "velmysql/rtl/formstream.h"
#include "velmysql/threads/mysql_threaded.h"

namespace velmysql::test {
namespace {

TEST(ThreadedForm, PropertiesAndEventsRoundTrip) {
    // Registration comes first so that reading can create the TMySQLThreaded the text names.
    RegisterThreadedClasses();
    std::vector<std::string> bound;
    TReadOptions options;
    // The reader asks once for each event handler named in the text, passing the event's type;
    // each is answered with a do-nothing handler of that type, and any other type with an empty
    // any.
    options.Resolver = [&](const std::string& name, std::type_index type) -> std::any {
        bound.push_back(name);
        if (type == typeid(TMySQLThreadStatusEvent))
            return TMySQLThreadStatusEvent([](TObject*, int, int, const std::string&, bool&) {});
        if (type == typeid(TMySQLThreadNotifyEvent))
            return TMySQLThreadNotifyEvent([](TObject*, int, const std::string&, bool&) {});
        if (type == typeid(TMySQLThreadProgressEvent))
            return TMySQLThreadProgressEvent([](TObject*, int, int, int, float, bool&) {});
        return {};
    };
    const char* text =
        "object Th: TMySQLThreaded\n"
        "  Tag = 3\n"
        "  TimeOut = 5000\n"
        "  Intervals = 7\n"
        "  OnNotify = ThNotify\n"
        "  OnProgress = ThProgress\n"
        "  OnError = ThError\n"
        "  OnStatus = ThStatus\n"
        "  OnTask = ThTask\n"
        "  OnTimeOut = ThTimeOut\n"
        "  OnIdle = ThIdle\n"
        "end\n";
    auto root = ReadComponentText(text, options);
    auto* threaded = dynamic_cast<TMySQLThreaded*>(root.get());
    ASSERT_NE(threaded, nullptr);
    EXPECT_EQ(threaded->TimeOut(), 5000);
    EXPECT_EQ(threaded->Intervals(), 7);
    // The thread settings are derived from TimeOut alone: 5000 gives
    // "[MySQL]\r\nTimeOut=5000\r\n", and Intervals adds nothing.
    EXPECT_EQ(threaded->ThreadSettings(), "[MySQL]\r\nTimeOut=5000\r\n");
    EXPECT_TRUE(threaded->OnNotify && threaded->OnProgress && threaded->OnError && threaded->OnStatus &&
                threaded->OnTask && threaded->OnTimeOut && threaded->OnIdle);
    // Seven events in the text, one request for each.
    EXPECT_EQ(bound.size(), 7u);
    // Writing back yields the same text, so the handler names and the order of the properties
    // survive the round trip.
    EXPECT_EQ(WriteComponentText(*threaded), text);

    // The values a new component has are not written.
    TMySQLThreaded fresh(nullptr);
    fresh.SetName("Fresh");
    EXPECT_EQ(WriteComponentText(fresh), "object Fresh: TMySQLThreaded\nend\n");
}

}  // namespace
}  // namespace velmysql::test
