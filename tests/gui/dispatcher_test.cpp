// The Qt dispatcher: work posted from any thread runs on the UI thread in order, delays are
// honoured, and held work waits and keeps its order.
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/gui/qt_ui_dispatcher.h"
#include "gui_test_support.h"

using namespace vellasto;
using namespace vellasto::test;

// Posts small numbered lambdas to a QtUiDispatcher and reads the order in which they ran from
// plain vectors. Each test posts first, then spins the event loop of its own thread through
// WaitFor or qWait. That thread plays the UI thread, so the vectors are compared on the same
// thread that fills them.
class DispatcherTest : public QObject {
    Q_OBJECT
private slots:
    // Order is promised per posting thread only: each thread's list must read 0 to 199, while the
    // mixing of the four threads is left open.
    void PostsFromThreadsArriveInOrderOnTheUiThread() {
        QtUiDispatcher dispatcher;
        constexpr int kThreads = 4, kPosts = 200;
        std::vector<std::vector<int>> seen(kThreads);
        std::atomic<int> wrongThread{0};
        QThread* ui = QThread::currentThread();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i)
                    dispatcher.PostDelayed(0, [&, t, i] {
                        if (QThread::currentThread() != ui) ++wrongThread;
                        seen[static_cast<size_t>(t)].push_back(i);
                    });
            });
        }
        // Once the threads are joined no further post can arrive, so a pending count of 0 really
        // is the end.
        for (auto& thread : threads) thread.join();
        QVERIFY(WaitFor([&] { return dispatcher.PendingCount() == 0; }));
        QCOMPARE(wrongThread.load(), 0);
        for (const auto& list : seen) {
            QCOMPARE(static_cast<int>(list.size()), kPosts);
            for (int i = 0; i < kPosts; ++i) QCOMPARE(list[static_cast<size_t>(i)], i);
        }
    }

    void DelaysAreHonouredAndEqualDelaysKeepTheirOrder() {
        QtUiDispatcher dispatcher;
        std::vector<int> order;
        QElapsedTimer clock;
        clock.start();
        qint64 lateRanAt = -1;
        dispatcher.PostDelayed(150, [&] {
            order.push_back(3);
            lateRanAt = clock.elapsed();
        });
        // Posted as 150, 50, 50 and 0 ms: due time must move the last post to the front, and
        // posting order decides only between the two equal delays.
        dispatcher.PostDelayed(50, [&] { order.push_back(1); });
        dispatcher.PostDelayed(50, [&] { order.push_back(2); });
        dispatcher.PostDelayed(0, [&] { order.push_back(0); });
        QVERIFY(WaitFor([&] { return order.size() == 4; }));
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(lateRanAt >= 150);
    }

    void HeldWorkWaitsAndKeepsItsOrder() {
        QtUiDispatcher dispatcher;
        std::vector<int> order;
        {
            QtUiDispatcher::HoldScope hold(dispatcher);
            dispatcher.PostDelayed(0, [&] { order.push_back(1); });
            // The join makes this post the second one. Its 10 ms run out during the 100 ms wait
            // below, so only the hold can still keep it back.
            std::thread([&] { dispatcher.PostDelayed(10, [&] { order.push_back(2); }); }).join();
            QTest::qWait(100);  // an open question's nested loop
            QVERIFY(order.empty());
            QCOMPARE(dispatcher.PendingCount(), 2);
        }
        // Released work runs after the releasing step, not inside it.
        QVERIFY(order.empty());
        QVERIFY(WaitFor([&] { return order.size() == 2; }));
        QCOMPARE(order, (std::vector<int>{1, 2}));
    }
};

VELLASTO_GUI_TEST_MAIN(DispatcherTest)
#include "dispatcher_test.moc"
