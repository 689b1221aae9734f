// The calls on Windows: names that Windows would read as another file are
// refused before anything is touched, and file-system failures reach scripts
// with an errno name and the Win32 error in the message.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "calls/calls_fixture.hpp"
#include "calls/database_calls.hpp"
#include "calls/raw_data_calls.hpp"
#include "calls/script_error.hpp"
#include "support/files.hpp"
#include "support/script_failure.hpp"

namespace {

using test_support::CallsTest;

using test_support::script_failure_of;

TEST_F(CallsTest, NamesWindowsWouldReadAsAnotherFileAreRefusedBeforeAnythingIsTouched) {
  for (const char* name : {"/NUL", "/con.db", "/x.", "/x ", "\\dir \\file", "/a:stream", "/a?b", "/a\x7F" "b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(script_failure_of([&] { vault_calls::write_data(context, name, "p", "x"); }).code, "invalid_name");
    EXPECT_EQ(script_failure_of([&] { vault_calls::create_db(context, name, "p"); }).code, "invalid_name");
    EXPECT_EQ(script_failure_of([&] { vault_calls::database_exists(context, name); }).code, "invalid_name");
  }
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
  EXPECT_EQ(derivations(), 0);
}

// A file another program holds with no sharing at all, as an exclusive editor would.
TEST_F(CallsTest, AFileHeldByAnotherProgramIsBusy) {
  ASSERT_TRUE(vault_calls::write_data(context, "/data", "p", "x"));
  HANDLE held = CreateFileW(file("/data").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const vault_calls::ScriptError error =
      script_failure_of([&] { (void)context.files->read_file(file("/data"), 100); });
  CloseHandle(held);
  EXPECT_EQ(error.code, "EBUSY");
  EXPECT_NE(error.message.find("(Win32 error 32)"), std::string::npos) << error.message;
}

}  // namespace
#endif
