#pragma once
// How a failure that leaves a call reaches the script: the kind of error, a
// stable code and a message. The codes form one closed list, error_codes()
// below, and one family besides it: file-system failures, whose code is the
// errno name ("ENOENT", or "E<number>" where the name is unknown). Any other
// failure becomes internal_error, so no script ever sees a code outside them.
//
// Messages never hold a passphrase, a key or a plaintext.

#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vault_calls {

enum class ScriptErrorKind { Error, RangeError };

struct ScriptError {
  ScriptErrorKind kind = ScriptErrorKind::Error;
  std::string code;
  std::string message;
};

// One script-facing code: the kind of error it comes as, and when.
struct ErrorCodeRow {
  std::string_view code;
  ScriptErrorKind kind;
  std::string_view meaning;
};

// The closed list. lib/index.d.ts (ErrorCode) and docs/api.md (Errors) list
// the same codes; a test holds the three together.
inline constexpr std::array error_codes{
    ErrorCodeRow{"invalid_name", ScriptErrorKind::Error,
                 "a name that holds a NUL byte or climbs out of the storage directory, or, "
                 "for a call that writes, denotes the storage directory itself; on Windows also "
                 "one that Windows would read as another file"},
    ErrorCodeRow{"database_busy", ScriptErrorKind::Error,
                 "a file's lock stayed with another save until the lock deadline"},
    ErrorCodeRow{"file_too_large", ScriptErrorKind::Error,
                 "a file larger than the most a read takes (256 MiB)"},
    ErrorCodeRow{"save_too_large", ScriptErrorKind::Error,
                 "a save whose new file would be larger than the most a read takes (256 MiB); "
                 "the file was left as it was"},
    ErrorCodeRow{"not_regular_file", ScriptErrorKind::Error,
                 "a name that leads to a device, FIFO or socket"},
    ErrorCodeRow{"invalid_text", ScriptErrorKind::Error,
                 "a string argument that is not well-formed UTF-16 (it holds a lone surrogate)"},
    ErrorCodeRow{"invalid_salt", ScriptErrorKind::Error,
                 "a salt text that does not decode to exactly 16 bytes"},
    ErrorCodeRow{"base64_decode_error", ScriptErrorKind::Error,
                 "a transport text that is not valid base64"},
    ErrorCodeRow{"invalid_sealed_data", ScriptErrorKind::Error,
                 "a sealed body too short for its nonce or its tag"},
    ErrorCodeRow{"database_load_error", ScriptErrorKind::Error,
                 "a document that does not load where no result covers it"},
    // The other database errors and invalid_data: the entry calls answer them
    // in their results, so none is thrown today (bridge/vault throws the
    // first two); the list holds them for any call that would.
    ErrorCodeRow{"entry_already_exists", ScriptErrorKind::Error, "an entry of that name exists"},
    ErrorCodeRow{"entry_does_not_exist", ScriptErrorKind::Error, "no entry of that name"},
    ErrorCodeRow{"entry_already_has_property", ScriptErrorKind::Error,
                 "an entry already has a property of that name"},
    ErrorCodeRow{"property_does_not_exist", ScriptErrorKind::Error,
                 "an entry has no property of that name"},
    ErrorCodeRow{"invalid_data", ScriptErrorKind::Error, "entry data that is not a JSON text"},
    // The vault's own (require('bridge/vault')).
    ErrorCodeRow{"vault_locked", ScriptErrorKind::Error,
                 "a vault's key is gone (locked, timed out) or no longer fits its file"},
    ErrorCodeRow{"wrong_passphrase", ScriptErrorKind::Error,
                 "the passphrase a vault is opened with does not open its file"},
    ErrorCodeRow{"database_already_exists", ScriptErrorKind::Error,
                 "a vault is created where a file already is"},
    ErrorCodeRow{"remote_load_error", ScriptErrorKind::Error,
                 "a remote copy that opens but does not load as a database"},
    ErrorCodeRow{"database_damaged", ScriptErrorKind::Error,
                 "a vault's file under the vault's own salt whose sealed body its key does not open"},
    ErrorCodeRow{"version_not_found", ScriptErrorKind::Error,
                 "a vault restore whose record id names no version of the entry"},
    // The vault's entry fields, refused by lib/vault.js before anything runs
    // (otp_not_set: code() of an entry without a one-time-code secret).
    ErrorCodeRow{"invalid_otp", ScriptErrorKind::Error,
                 "a one-time-code secret that is neither an otpauth://totp/ URI code() can use "
                 "nor a base32 secret"},
    ErrorCodeRow{"otp_not_set", ScriptErrorKind::Error,
                 "a one-time code asked of an entry that holds no one-time-code secret"},
    ErrorCodeRow{"invalid_list_item", ScriptErrorKind::Error,
                 "a URL or tag that is empty or holds a line break"},
    ErrorCodeRow{"invalid_field_name", ScriptErrorKind::Error,
                 "a custom field name that is empty or given twice in one entry"},
    // The vault's audit (bridge/vault's audit with a breach file).
    ErrorCodeRow{"breach_file_invalid", ScriptErrorKind::Error,
                 "a breach file with a line the audit's search read that is not HASH:COUNT"},
    ErrorCodeRow{"breach_file_unsorted", ScriptErrorKind::Error,
                 "a breach file whose lines the audit's search found out of hash order"},
    ErrorCodeRow{"size_out_of_range", ScriptErrorKind::RangeError,
                 "a password size beyond the generator's bound"},
    ErrorCodeRow{"key_derivation_failed", ScriptErrorKind::Error,
                 "the key derivation could not run"},
    ErrorCodeRow{"result_too_large", ScriptErrorKind::Error,
                 "a result text longer than the host's longest string"},
    ErrorCodeRow{"environment_closing", ScriptErrorKind::Error,
                 "a call of bridge/async or bridge/vault made while its script environment "
                 "closes (an exit handler, a worker's end): refused, nothing started"},
    ErrorCodeRow{"out_of_memory", ScriptErrorKind::RangeError, "an allocation failed"},
    ErrorCodeRow{"internal_error", ScriptErrorKind::Error, "anything else"},
};

// The row of code, or nullptr when the closed list does not hold it.
const ErrorCodeRow* find_error_code(std::string_view code) noexcept;

// Whether code is of the file-system family: "E" and upper-case letters or digits.
bool is_file_system_code(std::string_view code) noexcept;

// Failures the binding finds in script values and in results, before and
// after the plain call.

// A string argument that is not well-formed UTF-16: two different script
// strings would otherwise reach the call as the same bytes.
class InvalidText : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A result too long for the host to make a string of.
class ResultTooLarge : public std::length_error {
 public:
  using std::length_error::length_error;
};

// A call of a non-blocking module made while its script environment closes:
// its work could never be settled.
class EnvironmentClosing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Describes the exception held by failure. Never throws; the code is always
// one of error_codes() or of the file-system family.
ScriptError describe_failure(std::exception_ptr failure) noexcept;

// The symbolic name of an errno value ("ENOENT"), or "E<number>" when unknown.
std::string errno_name(int errno_value);

}  // namespace vault_calls
