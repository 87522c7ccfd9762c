#pragma once
// TMySQLThreaded: a component that owns a message window and turns the messages of the
// workers it starts (or of any worker given its Handle) into events, raised on the thread
// that created the component when that thread pumps its messages (ProcessMessages or
// WaitAndProcessMessages).
//
//   1211 -> OnError(Self, 0, 2, text)          1212 -> OnNotify(Self, 0, text)
//   1213 -> OnStatus(Self, id, status, "")     1214 -> OnTask(Self, id, status, "")
//   1216, 1217 remember current and speed;     1215 -> OnProgress(Self, id, total,
//                                                       current, speed)
//
// Every handler gets the component's one Continue flag (false at first), which the
// component never reads. Intervals, OnTimeOut and OnIdle are stored and read back with
// the form, but nothing uses them: no event is raised for time-outs or idle time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "velmysql/rtl/component.h"
#include "velmysql/rtl/messages.h"
#include "velmysql/rtl/thread.h"

namespace velmysql {

class TMySQLServer;

using TMySQLThreadNotifyEvent =
    std::function<void(TObject* Sender, int ID, const std::string& Value, bool& Continue)>;
using TMySQLThreadProgressEvent =
    std::function<void(TObject* Sender, int ID, int Total, int Current, float Speed, bool& Continue)>;
using TMySQLThreadStatusEvent =
    std::function<void(TObject* Sender, int ID, int Status, const std::string& Value, bool& Continue)>;

class TMySQLThreaded : public TComponent {
public:
    static const TClassInfo& ClassInfo();
    explicit TMySQLThreaded(TComponent* AOwner);
    ~TMySQLThreaded() override;

    // Milliseconds, handed to the workers ExecSQL starts as their "TimeOut" setting.
    int32_t TimeOut() const { return timeOut_; }
    void SetTimeOut(int32_t Value) { timeOut_ = Value; }
    uint16_t Intervals() const { return intervals_; }
    void SetIntervals(uint16_t Value) { intervals_ = Value; }

    // The window workers post to.
    TWindowHandle Handle() const { return window_->Handle(); }
    // Runs Statement on a private connection of Server from a worker that frees itself
    // and reports to this component; does not wait. Answers the worker's thread id (the
    // ID the status and task events carry).
    TThreadID ExecSQL(TMySQLServer* Server, const std::string& Statement);
    // The settings text of the workers ExecSQL starts.
    std::string ThreadSettings() const;

    TMySQLThreadNotifyEvent OnNotify;
    TMySQLThreadProgressEvent OnProgress;
    TMySQLThreadStatusEvent OnError;
    TMySQLThreadStatusEvent OnStatus;
    TMySQLThreadStatusEvent OnTask;
    TMySQLThreadStatusEvent OnTimeOut;
    TMySQLThreadStatusEvent OnIdle;

protected:
    // The message procedure of the window.
    void OwnProc(TMessage& Message);

private:
    int32_t timeOut_ = 30000;
    uint16_t intervals_ = 100;
    bool continue_ = false;
    int total_ = 0;
    int current_ = 0;
    float speed_ = 0;
    std::unique_ptr<TMessageWindow> window_;
};

// Registers TMySQLThreaded for form streaming.
void RegisterThreadedClasses();

}  // namespace velmysql
