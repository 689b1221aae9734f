#pragma once
// A call context over a fresh temporary storage root, a scripted clock and a
// quick key derivation that counts its runs.

#include <gtest/gtest.h>

#include <string>

#include "bridge/core/call_context.hpp"
#include "support/quick_keys.hpp"
#include "support/step_clock.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class CallsTest : public ::testing::Test {
 protected:
  CallsTest() {
    derivations = 0;
    context.clock = &clock;
    context.derive = &counting_derivation;
  }

  // The file a name denotes.
  std::filesystem::path file(const std::string& name) const { return context.storage.path_of(name); }

  static vault_storage::DerivedKey counting_derivation(std::string_view passphrase,
                                                       std::string_view salt) {
    ++derivations;
    return quick_derive(passphrase, salt);
  }

  static inline int derivations = 0;
  TempDir root;
  StepClock clock;
  vault_bridge::CallContext context{vault_bridge::StorageLocation((root / "zuvuroridur").string())};
};

}  // namespace test_support
