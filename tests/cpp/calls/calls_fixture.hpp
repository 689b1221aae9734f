#pragma once
// A call context over a fresh temporary storage root, scripted clocks and a
// quick key derivation that counts its runs.

#include <gtest/gtest.h>

#include <string>

#include "calls/call_context.hpp"
#include "storage/native_file_system.hpp"
#include "support/fake_uptime.hpp"
#include "support/quick_keys.hpp"
#include "support/step_clock.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class CallsTest : public ::testing::Test {
 protected:
  // The file a name denotes.
  std::filesystem::path file(const std::string& name) const { return context.storage.path_of(name); }

  // How many keys the calls derived so far.
  int derivations() const { return derivation.runs(); }

  TempDir root;
  StepClock clock;
  FakeUptime uptime;
  QuickDerivation derivation;
  vault_calls::CallContext context{vault_calls::StorageLocation((root / "zuvuroridur").string()),
                                   &vault_storage::native_file_system(), &derivation, &clock,
                                   &uptime};
};

}  // namespace test_support
