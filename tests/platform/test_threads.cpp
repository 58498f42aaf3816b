/*
 * Exercises the blocking queue, the manual-reset event and the main-thread call queue with real
 * threads. Waits expected to fail use timeouts of at most 20 ms, while those that another thread
 * should end get seconds or a minute, so a slow machine does not fail them. Helper threads are
 * joined before the plain variables they write are read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/threads.h"

using namespace tess;
using namespace std::chrono_literals;

TEST(BlockingQueue, CapacityOneRefusesASecondPushAtOnce) {
    TBlockingQueue<int> Q(1);
    EXPECT_TRUE(Q.Push(1, 0ms));
    EXPECT_FALSE(Q.Push(2, 0ms));
    EXPECT_FALSE(Q.Push(2, 20ms));
    int V = 0;
    EXPECT_TRUE(Q.Pop(V, 0ms));
    // Getting 1 here shows that the two refused pushes of 2 neither replaced nor disturbed the
    // stored item.
    EXPECT_EQ(V, 1);
    EXPECT_FALSE(Q.Pop(V, 20ms));  // times out empty
    EXPECT_TRUE(Q.Push(3, 0ms));
}

TEST(BlockingQueue, ItemsPassBetweenThreadsInOrder) {
    // With room for 2 of the 200 items, the producer depends on the consumer making space.
    TBlockingQueue<int> Q(2);
    std::vector<int> Got;
    std::thread Consumer([&] {
        int V;
        while (Got.size() < 200)
            if (Q.Pop(V, 1000ms)) Got.push_back(V);
    });
    for (int I = 0; I < 200; ++I) ASSERT_TRUE(Q.Push(I, 5000ms));
    Consumer.join();
    ASSERT_EQ(Got.size(), 200u);
    for (int I = 0; I < 200; ++I) EXPECT_EQ(Got[I], I);
}

TEST(BlockingQueue, ShutDownWakesAWaitingPop) {
    TBlockingQueue<int> Q(1);
    std::atomic<int> Result{-1};
    std::thread Waiter([&] {
        int V;
        Result = Q.Pop(V, 60000ms) ? 1 : 0;
    });
    // Makes it likely, though not certain, that the waiter is already blocked in Pop when ShutDown
    // comes.
    std::this_thread::sleep_for(20ms);
    Q.ShutDown();
    Waiter.join();  // would take a minute if the wait were not ended
    EXPECT_EQ(Result, 0);
    EXPECT_FALSE(Q.Push(1, 0ms));
    EXPECT_TRUE(Q.IsShutDown());
}

TEST(ManualResetEvent, StaysSetUntilReset) {
    TManualResetEvent E;
    EXPECT_FALSE(E.IsSet());
    EXPECT_FALSE(E.WaitFor(10ms));
    E.Set();
    EXPECT_TRUE(E.IsSet());
    EXPECT_TRUE(E.WaitFor(0ms));
    EXPECT_TRUE(E.IsSet());  // waiting does not consume the signal
    E.Reset();
    EXPECT_FALSE(E.IsSet());
    std::thread Setter([&] {
        std::this_thread::sleep_for(10ms);
        E.Set();
    });
    EXPECT_TRUE(E.WaitFor(60000ms));
    Setter.join();
}

TEST(PlainMainThreadQueue, RunsCallsOnTheDrainingThreadInOrder) {
    TPlainMainThreadQueue Q;
    std::vector<int> Seen;
    std::thread::id Runner;
    std::thread Producer([&] {
        for (int I = 0; I < 50; ++I)
            Q.Queue([&, I] {
                Seen.push_back(I);
                Runner = std::this_thread::get_id();
            });
    });
    Producer.join();
    // All 50 calls are still pending after the producer has ended, so queueing alone runs nothing.
    EXPECT_EQ(Q.PendingCount(), 50u);
    EXPECT_EQ(Q.ProcessPending(), 50u);
    EXPECT_EQ(Runner, std::this_thread::get_id());
    ASSERT_EQ(Seen.size(), 50u);
    for (int I = 0; I < 50; ++I) EXPECT_EQ(Seen[I], I);
    EXPECT_EQ(Q.WaitAndProcess(10ms), 0u);
    // Whether this call is queued before or during the wait below, the result is 1.
    std::thread Late([&] { Q.Queue([&] { Seen.push_back(99); }); });
    EXPECT_EQ(Q.WaitAndProcess(60000ms), 1u);
    Late.join();
    EXPECT_EQ(Seen.back(), 99);
}
