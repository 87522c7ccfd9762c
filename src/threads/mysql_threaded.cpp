// TMySQLThreaded: the message window of the workers and the events it raises.

#include "velmysql/threads/mysql_threaded.h"

#include <mutex>

#include "velmysql/rtl/typinfo.h"
#include "velmysql/threads/mysql_thread.h"

namespace velmysql {

namespace {

// Text messages carry a shared std::string in Data. When Data is empty, handlers get an empty
// string.
std::string TextOf(const TMessage& Message) {
    auto text = std::static_pointer_cast<std::string>(Message.Data);
    return text ? *text : std::string();
}

// Generic accessors for the class info: the getter returns a copy of the handler member, and the
// setter moves a new one in. One template serves every event type.
template <class Ev>
auto EventGetter(Ev TMySQLThreaded::*member) {
    return [member](const TMySQLThreaded& t) { return t.*member; };
}

template <class Ev>
auto EventSetter(Ev TMySQLThreaded::*member) {
    return [member](TMySQLThreaded& t, Ev handler) { t.*member = std::move(handler); };
}

}  // namespace

// Built once, on the first call, on top of TComponent's info. It publishes TimeOut with default
// 30000, Intervals with default 100, and seven events.
const TClassInfo& TMySQLThreaded::ClassInfo() {
    static const TClassInfo& info =
        TClassBuilder<TMySQLThreaded>("TMySQLThreaded", &TComponent::ClassInfo())
            .Integer<int32_t>("TimeOut", &TMySQLThreaded::TimeOut, &TMySQLThreaded::SetTimeOut, 30000)
            .Integer<uint16_t>("Intervals", &TMySQLThreaded::Intervals, &TMySQLThreaded::SetIntervals, 100)
            .Event<TMySQLThreadNotifyEvent>("OnNotify", EventGetter(&TMySQLThreaded::OnNotify),
                                            EventSetter(&TMySQLThreaded::OnNotify))
            .Event<TMySQLThreadProgressEvent>("OnProgress", EventGetter(&TMySQLThreaded::OnProgress),
                                              EventSetter(&TMySQLThreaded::OnProgress))
            .Event<TMySQLThreadStatusEvent>("OnError", EventGetter(&TMySQLThreaded::OnError),
                                            EventSetter(&TMySQLThreaded::OnError))
            .Event<TMySQLThreadStatusEvent>("OnStatus", EventGetter(&TMySQLThreaded::OnStatus),
                                            EventSetter(&TMySQLThreaded::OnStatus))
            .Event<TMySQLThreadStatusEvent>("OnTask", EventGetter(&TMySQLThreaded::OnTask),
                                            EventSetter(&TMySQLThreaded::OnTask))
            .Event<TMySQLThreadStatusEvent>("OnTimeOut", EventGetter(&TMySQLThreaded::OnTimeOut),
                                            EventSetter(&TMySQLThreaded::OnTimeOut))
            .Event<TMySQLThreadStatusEvent>("OnIdle", EventGetter(&TMySQLThreaded::OnIdle),
                                            EventSetter(&TMySQLThreaded::OnIdle))
            .Build();
    return info;
}

void RegisterThreadedClasses() {
    static std::once_flag once;
    // call_once lets every constructor call this while the class is still registered only a single
    // time, even from several threads.
    std::call_once(once, [] { RegisterClass<TMySQLThreaded>(); });
}

TMySQLThreaded::TMySQLThreaded(TComponent* AOwner)
    : TComponent(AOwner), window_(std::make_unique<TMessageWindow>([this](TMessage& m) { OwnProc(m); })) {
    RegisterThreadedClasses();
}

// The window goes first: what is still queued for it is freed with it.
TMySQLThreaded::~TMySQLThreaded() { window_.reset(); }

std::string TMySQLThreaded::ThreadSettings() const {
    // The worker's INI settings: TimeOut 5000 gives "[MySQL]\r\nTimeOut=5000\r\n", which the
    // worker reads back in its constructor.
    return "[MySQL]\r\nTimeOut=" + std::to_string(timeOut_) + "\r\n";
}

TThreadID TMySQLThreaded::ExecSQL(TMySQLServer* Server, const std::string& Statement) {
    // The worker frees itself and posts to this component's window. Its id is read before the
    // start because the worker may be gone afterwards.
    auto* worker = new TMySQLThreadedSQL(ThreadSettings(), Handle(), true);
    const TThreadID id = worker->ThreadID();
    worker->ThreadExecute(Server, Statement, false);
    return id;
}

void TMySQLThreaded::OwnProc(TMessage& Message) {
    // WParam carries the worker's thread id. Notify and exception messages are posted with 0.
    const int id = static_cast<int>(Message.WParam);
    switch (Message.Msg) {
        case MYSQL_THREAD_EXCEPTION:
            // Every exception reaches OnError with status 2 and the exception's text.
            if (OnError) OnError(this, 0, 2, TextOf(Message), continue_);
            break;
        case MYSQL_THREAD_NOTIFY:
            if (OnNotify) OnNotify(this, 0, TextOf(Message), continue_);
            break;
        case MYSQL_THREAD_STATUS:
            if (OnStatus) OnStatus(this, id, static_cast<int>(Message.LParam), std::string(), continue_);
            break;
        case MYSQL_THREAD_TASK:
            if (OnTask) OnTask(this, id, static_cast<int>(Message.LParam), std::string(), continue_);
            break;
        case MYSQL_THREAD_TOTAL:
            total_ = static_cast<int>(Message.LParam);
            // Progress arrives as three messages in the order current, speed, total. OnProgress
            // fires on total, the last one, so it sees the current and speed from the same report.
            if (OnProgress) OnProgress(this, id, total_, current_, speed_, continue_);
            break;
        case MYSQL_THREAD_CURRENT:
            current_ = static_cast<int>(Message.LParam);
            break;
        case MYSQL_THREAD_SPEED:
            // Speed travels as an integer in LParam, so its fraction is lost: 2.7 arrives as 2.
            speed_ = static_cast<float>(Message.LParam);
            break;
        default:
            break;
    }
}

}  // namespace velmysql
