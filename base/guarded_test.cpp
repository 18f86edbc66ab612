#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

TEST(Guarded, SerialisesHolders) {
    Guarded<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto g = counter.lock();
                ASSERT_TRUE(g);
                int seen = **g;
                **g = seen + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(**counter.lock(), 8000);
    EXPECT_FALSE(counter.poisoned());
}

TEST(Guarded, HolderThatFailsPoisonsForEveryoneAfter) {
    struct Case {
        char const* name;
        void (*fail_holder)(Guarded<std::string>&);
    } const cases[] = {
        {"throws while holding",
         [](Guarded<std::string>& slot) {
             try {
                 auto g = slot.lock();
                 (*g)->append(" half");
                 throw std::runtime_error("midway");
             } catch (std::runtime_error const&) {
             }
         }},
        {"calls poison",
         [](Guarded<std::string>& slot) {
             auto g = slot.lock();
             g->poison();
         }},
        {"throws inside with",
         [](Guarded<std::string>& slot) {
             auto r = slot.with([](std::string& s) -> int {
                 s += " half";
                 throw std::runtime_error("midway");
             });
             ASSERT_FALSE(r);
             EXPECT_EQ(r.error(), (Error{"internal", "midway"}));
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded<std::string> slot("value");
        c.fail_holder(slot);
        EXPECT_TRUE(slot.poisoned());
        auto again = slot.lock();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), (Error{"poisoned", "poisoned"}));
        EXPECT_FALSE(slot.with([](std::string&) {}));
    }
}

TEST(Guarded, ExceptionOutsideTheHoldDoesNotPoison) {
    Guarded<int> slot(1);
    try {
        try {
            throw std::runtime_error("earlier");
        } catch (...) {
            // A holder that starts and ends cleanly during unwinding elsewhere.
            struct Probe {
                Guarded<int>& s;
                ~Probe() { auto g = s.lock(); }
            };
            Probe probe{slot};
            throw;
        }
    } catch (std::runtime_error const&) {
    }
    EXPECT_FALSE(slot.poisoned());
    auto r = slot.with([](int& v) { return v * 2; });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2);
}

}  // namespace
}  // namespace zelvo
