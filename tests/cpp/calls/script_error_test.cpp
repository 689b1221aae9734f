/*
 * Throws one failure of each listed type and checks the code, kind and message that a script would
 * receive for it. A table of cases passes its lambdas through script_failure_of, and each
 * resulting code is then looked up in the module's own list, so table and list have to agree. The
 * later tests narrow in on the errno side: the names themselves, their agreement with glibc, and
 * how a std::error_code reaches such a name through its category.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "calls/script_error.hpp"
#include "calls/storage_location.hpp"
#include "data/errors.hpp"
#include "storage/base64.hpp"
#include "storage/file_error.hpp"
#include "storage/locked_file.hpp"
#include "storage/password_generator.hpp"
#include "storage/sealing.hpp"
#include "support/script_failure.hpp"

namespace {

using vault_calls::ScriptErrorKind;

// A database error whose type the closed list does not hold.
struct UnlistedDatabaseError : vault_data::EncryptedDBError {
  // The code given here must not reach the script: the table expects internal_error for this type,
  // with the message kept.
  UnlistedDatabaseError() : EncryptedDBError("not_listed", "Not in the list.") {}
};

// One row of the table: raise throws the failure, and the other fields hold what the script should
// be told about it.
struct Case {
  const char* label;
  std::function<void()> raise;
  ScriptErrorKind kind;
  std::string code;
  std::string message;  // empty: only checked to be non-empty
};

using test_support::script_failure_of;

// Covers three sources of a code: the failure's own type, an errno value, and the internal_error
// fallback for what is neither, down to a thrown int.
TEST(ScriptError, EveryFailureHasItsCodeKindAndMessage) {
  const std::vector<Case> cases{
      {"base64", [] { throw vault_base_64::Base64DecodeError("Incorrect padding"); },
       ScriptErrorKind::Error, "base64_decode_error", "Incorrect padding"},
      {"file", [] { throw vault_storage::FileError("rename", ENOSPC, "/x/y"); },
       ScriptErrorKind::Error, "ENOSPC", ""},
      {"filesystem library",
       [] {
         // filesystem_error derives from std::system_error, so its code comes from the error_code
         // it carries: EACCES in the generic category gives "EACCES".
         throw std::filesystem::filesystem_error("exists", "/x",
                                                 std::error_code(EACCES, std::generic_category()));
       },
       ScriptErrorKind::Error, "EACCES", ""},
      {"short body", [] { throw vault_storage::InvalidSealedData("too short"); },
       ScriptErrorKind::Error, "invalid_sealed_data", "too short"},
      {"salt", [] { throw vault_storage::InvalidSalt("bad salt"); }, ScriptErrorKind::Error,
       "invalid_salt", "bad salt"},
      {"name", [] { throw vault_calls::InvalidName("bad name"); }, ScriptErrorKind::Error,
       "invalid_name", "bad name"},
      {"size", [] { throw vault_storage::SizeOutOfRange("too big"); },
       ScriptErrorKind::RangeError, "size_out_of_range", "too big"},
      {"memory", [] { throw std::bad_alloc(); }, ScriptErrorKind::RangeError, "out_of_memory", ""},
      {"load error uses its template", [] { throw vault_data::DatabaseLoadError(); },
       ScriptErrorKind::Error, "database_load_error", "Could not load database."},
      {"entry error uses its message", [] { throw vault_data::EntryDoesNotExist("mail", "db"); },
       ScriptErrorKind::Error, "entry_does_not_exist",
       "Could not find an entry with name \"mail\" in database \"db\"."},
      {"property error", [] { throw vault_data::PropertyDoesNotExist("pin", "bank"); },
       ScriptErrorKind::Error, "property_does_not_exist",
       "Could not find a property \"pin\" in entry \"bank\"."},
      {"text", [] { throw vault_calls::InvalidText("lone surrogate"); }, ScriptErrorKind::Error,
       "invalid_text", "lone surrogate"},
      {"result", [] { throw vault_calls::ResultTooLarge("too long"); }, ScriptErrorKind::Error,
       "result_too_large", "too long"},
      {"file too large", [] { throw vault_storage::FileTooLarge("/x/y", std::uint64_t{256} << 20); },
       ScriptErrorKind::Error, "file_too_large", "'/x/y' is larger than the 256 MiB a file may have"},
      {"save too large", [] { throw vault_storage::SaveTooLarge("/x/y", std::uint64_t{256} << 20); },
       ScriptErrorKind::Error, "save_too_large",
       "'/x/y' would be larger than the 256 MiB a file may have; it was left as it was"},
      {"closing", [] { throw vault_calls::EnvironmentClosing("closing"); }, ScriptErrorKind::Error,
       "environment_closing", "closing"},
      {"database error of an unlisted type", [] { throw UnlistedDatabaseError(); },
       ScriptErrorKind::Error, "internal_error", "Not in the list."},
      {"error of another category",
       [] { throw std::system_error(std::make_error_code(std::future_errc::no_state)); },
       ScriptErrorKind::Error, "internal_error", ""},
      {"other standard", [] { throw std::logic_error("oops"); }, ScriptErrorKind::Error,
       "internal_error", "oops"},
      {"anything", [] { throw 42; }, ScriptErrorKind::Error, "internal_error", ""},
  };
  for (const Case& c : cases) {
    // Names the row in any failure below, since all rows share the same expectations.
    SCOPED_TRACE(c.label);
    const auto error = script_failure_of(c.raise);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, c.code);
    // Every code is of the closed list or of the file-system family.
    const auto* row = vault_calls::find_error_code(error.code);
    // The codes of the two families are told apart by the lookup: "ENOSPC" has no row and must
    // pass as a file-system code, while "invalid_salt" is found in the list.
    EXPECT_TRUE(row || vault_calls::is_file_system_code(error.code)) << error.code;
    if (row) {
      // The kind is stated in the list as well as in the description of the failure; a listed code
      // whose two kinds differ would fail here.
      EXPECT_EQ(row->kind, error.kind);
    }
    // Rows without a text are those whose wording may come from the system or the standard
    // library, such as bad_alloc, or that carry no text at all, such as the thrown 42. They still
    // owe the script some message.
    if (c.message.empty()) {
      EXPECT_FALSE(error.message.empty());
    } else {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

// The code only says what went wrong, so the message has to say during which step.
TEST(ScriptError, FileErrorsNameTheOperation) {
  const auto error = script_failure_of([] { throw vault_storage::FileError("create_directories", EACCES, "/d"); });
  EXPECT_EQ(error.code, "EACCES");
  EXPECT_NE(error.message.find("create_directories"), std::string::npos) << error.message;
}

TEST(ScriptError, ErrnoNames) {
  EXPECT_EQ(vault_calls::errno_name(ENOENT), "ENOENT");
  EXPECT_EQ(vault_calls::errno_name(EISDIR), "EISDIR");
  EXPECT_EQ(vault_calls::errno_name(ENOSPC), "ENOSPC");
  EXPECT_EQ(vault_calls::errno_name(EBUSY), "EBUSY");
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
// The module's own table of names (for C libraries without one) agrees with glibc's.
TEST(ScriptError, ErrnoNamesAgreeWithGlibc) {
  // The range takes in values that have no name. For those strerrorname_np returns null and the
  // number is expected instead, so 199 must give "E199".
  for (int value = 0; value < 200; ++value) {
    const char* glibc = ::strerrorname_np(value);
    EXPECT_EQ(vault_calls::errno_name(value), glibc ? glibc : "E" + std::to_string(value)) << value;
  }
}
#endif

// A system code goes through the errno value it stands for; one with none
// keeps its number on POSIX.
TEST(ScriptError, SystemCodesAreNamedByTheirErrnoValue) {
  // Throws the code inside a system_error and keeps only the code of the result, so the whole
  // translation is exercised and not errno_name alone.
  const auto named = [](std::error_code code) {
    return script_failure_of([&] { throw std::system_error(code, "x"); }).code;
  };
  EXPECT_EQ(named(std::error_code(ENOENT, std::system_category())), "ENOENT");
  EXPECT_EQ(named(std::make_error_code(std::errc::no_space_on_device)), "ENOSPC");
  // The iostream category has no errno value behind it, so its number must not be read as one.
  EXPECT_EQ(named(std::make_error_code(std::io_errc::stream)), "internal_error");
#ifdef _WIN32
  EXPECT_EQ(named(std::error_code(32, std::system_category())), "EBUSY");  // a sharing violation
  EXPECT_EQ(named(std::error_code(112, std::system_category())), "ENOSPC");
  EXPECT_EQ(named(std::error_code(1224, std::system_category())), "EIO");  // a mapped section
#endif
}

}  // namespace
