// In the sanitizer build, the leak check runs when the last test has finished, not at
// process exit. At exit the embedded server's threads are being stopped (its end routine
// runs from an exit handler and does not wait for all of them), and the leak checker,
// which suspends every thread of the process, crashed on threads that ended under it.
// Here every thread is idle and stays put; the check at exit is then skipped.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEL_LEAK_CHECK 1
#endif
#endif

#ifdef VEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace
#endif
