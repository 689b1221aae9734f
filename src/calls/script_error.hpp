#pragma once
// How a failure that leaves a call reaches the script: the kind of error, a
// stable code and a message. The codes form one closed list (below), apart
// from file-system failures, whose code is the errno name ("ENOENT", ...).
//
//   invalid_name          a name that holds a NUL byte or climbs out of storage
//   invalid_salt          a salt text that does not decode to exactly 16 bytes
//   base64_decode_error   a transport text that is not valid base64
//   invalid_sealed_data   a sealed body too short for its nonce or its tag
//   size_out_of_range     a password size beyond the generator's bound
//   key_derivation_failed the key derivation could not run
//   out_of_memory         an allocation failed (a RangeError)
//   <vault_data type>     a database error, e.g. "database_load_error"
//   vault_locked          a vault's key is gone, or no longer fits its file
//   wrong_passphrase      a vault's passphrase does not open its file
//   database_already_exists  a vault is created over a file
//   remote_load_error     a remote copy opens but does not load
//   invalid_data          a restore names no version of the entry
//   internal_error        anything else
//
// Messages never hold a passphrase, a key or a plaintext.

#include <exception>
#include <string>

namespace vault_calls {

enum class ScriptErrorKind { Error, RangeError };

struct ScriptError {
  ScriptErrorKind kind = ScriptErrorKind::Error;
  std::string code;
  std::string message;
};

// Describes the exception held by failure. Never throws.
ScriptError describe_failure(std::exception_ptr failure) noexcept;

// The symbolic name of an errno value ("ENOENT"), or "E<number>" when unknown.
std::string errno_name(int errno_value);

}  // namespace vault_calls
