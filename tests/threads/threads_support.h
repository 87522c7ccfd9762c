#pragma once
// What the worker-thread suites share: pumping the calling thread's messages and the
// main-thread queue until something happened, and a window that records what arrives.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "velmysql/rtl/messages.h"
#include "velmysql/rtl/thread.h"

namespace velmysql::test {

// Pumps until Done answers true or Ms milliseconds passed; answers Done().
inline bool PumpUntil(const std::function<bool()>& Done, int Ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return Done();
        WaitAndProcessMessages(2);
        CheckSynchronize(0);
    }
    return true;
}

// Pumps for Ms milliseconds whatever comes.
inline void PumpFor(int Ms) {
    PumpUntil([] { return false; }, Ms);
}

struct Received {
    uint32_t msg;
    intptr_t wparam;
    intptr_t lparam;
    std::string text;       // the text of 1211 and 1212 (the message's Data)
    std::string pointedTo;  // what LParam pointed to while the message was delivered
};

// A window that keeps every message with a copy of its text.
class RecordingWindow {
public:
    RecordingWindow()
        : window_([this](TMessage& m) {
              std::string text, pointedTo;
              if ((m.Msg == 1211 || m.Msg == 1212) && m.Data) {
                  text = *std::static_pointer_cast<std::string>(m.Data);
                  pointedTo = reinterpret_cast<const char*>(m.LParam);
              }
              got.push_back({m.Msg, m.WParam, m.LParam, text, pointedTo});
          }) {}
    TWindowHandle Handle() const { return window_.Handle(); }
    std::vector<uint32_t> Numbers() const {
        std::vector<uint32_t> n;
        for (const auto& r : got) n.push_back(r.msg);
        return n;
    }
    std::vector<Received> got;

private:
    TMessageWindow window_;
};

}  // namespace velmysql::test
