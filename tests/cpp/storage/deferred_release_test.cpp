// What a save leaves behind is let go of on a thread of its own, in order,
// and all of it before the next lock under the same rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "storage/deferred_release.hpp"
#include "storage/locked_file.hpp"
#include "storage/native_file_system.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace {

using vault_storage::DeferredRelease;

// Where and in which order values were let go.
struct Releases {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
};

// Records its release; the first one waits until the test lets it go on.
class Recorded {
 public:
  Recorded(Releases& releases, int number, std::shared_future<void> go_on = {})
      : releases_(&releases), number_(number), go_on_(std::move(go_on)) {}
  Recorded(Recorded&& other) noexcept
      : releases_(std::exchange(other.releases_, nullptr)), number_(other.number_),
        go_on_(std::move(other.go_on_)) {}
  ~Recorded() {
    if (!releases_) return;
    if (go_on_.valid()) go_on_.wait();
    std::lock_guard<std::mutex> guard(releases_->mutex);
    releases_->order.push_back(number_);
    releases_->threads.push_back(std::this_thread::get_id());
  }

 private:
  Releases* releases_;
  int number_;
  std::shared_future<void> go_on_;
};

TEST(DeferredRelease, LetsGoAndRunsOnAThreadOfItsOwnInOrderAndSettleWaitsForAll) {
  Releases releases;
  std::promise<void> go_on;
  DeferredRelease deferred;
  deferred.hand_over(Recorded(releases, 1, go_on.get_future().share()));
  deferred.hand_over(Recorded(releases, 2));
  deferred.hand_over(Recorded(releases, 3));
  // Work runs in its turn; what it throws goes no further.
  deferred.run_later([&releases] {
    Recorded(releases, 4);
    throw std::runtime_error("nobody waits for this");
  });
  deferred.hand_over(Recorded(releases, 5));
  {
    // The first is held up, so nothing has been let go yet: not on this thread.
    std::lock_guard<std::mutex> guard(releases.mutex);
    EXPECT_TRUE(releases.order.empty());
  }
  go_on.set_value();
  deferred.settle();
  EXPECT_EQ(releases.order, (std::vector<int>{1, 2, 3, 4, 5}));
  for (const std::thread::id thread : releases.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(DeferredRelease, LetsGoOfWhatIsLeftWhenItEnds) {
  Releases releases;
  {
    DeferredRelease deferred;
    for (int number = 1; number <= 50; ++number) deferred.hand_over(Recorded(releases, number));
  }
  ASSERT_EQ(releases.order.size(), 50u);
  EXPECT_EQ(releases.order.back(), 50);
}

class DeferredLockTest : public testing::Test {
 protected:
  vault_storage::SaveRules rules() {
    return {&vault_storage::native_file_system(), {}, {}, vault_storage::largest_file_read, &deferred};
  }

  test_support::TempDir dir;
  DeferredRelease deferred;
};

// The first save of a file holds its lock on a lock file, which goes with
// the lock: it shows when the lock was let go.
TEST_F(DeferredLockTest, ASaveHandsItsLockOverAndTheNextLockWaitsForIt) {
  const std::filesystem::path target = dir / "vault";
  const std::filesystem::path lock_file =
      vault_storage::marked_sibling(target, vault_storage::lock_file_marker);
  Releases releases;
  std::promise<void> go_on;
  vault_storage::LockedFile first = vault_storage::LockedFile::lock(rules(), target);
  deferred.hand_over(Recorded(releases, 1, go_on.get_future().share()));
  first.replace("the first content");
  // Saved, and its lock waits behind what was handed over before it.
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(lock_file));

  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go_on.set_value();
  });
  vault_storage::SaveRules never = rules();
  never.wait.waiting = vault_storage::LockWaiting::never;
  // Taken at once, never waiting: everything handed over went first.
  vault_storage::LockedFile again = vault_storage::LockedFile::lock(never, target);
  later.join();
  EXPECT_EQ(releases.order, std::vector<int>{1});
  again.replace("the second content");
  deferred.settle();
  EXPECT_EQ(test_support::read_file(target), "the second content");
  EXPECT_EQ(test_support::names_in(dir.path()), std::set<std::string>{"vault"});
}

}  // namespace
