#include "calls/script_error.hpp"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "calls/storage_location.hpp"
#include "data/errors.hpp"
#include "storage/base64.hpp"
#include "storage/file_error.hpp"
#include "storage/lock_wait.hpp"
#include "storage/locked_file.hpp"
#include "storage/password_generator.hpp"
#include "storage/sealing.hpp"

namespace vault_calls {
namespace {

ScriptError error(std::string code, std::string message) {
  return {ScriptErrorKind::Error, std::move(code), std::move(message)};
}

ScriptError range_error(std::string code, std::string message) {
  return {ScriptErrorKind::RangeError, std::move(code), std::move(message)};
}

template <class DatabaseError>
ScriptError database_error(const DatabaseError& failure) {
  return error(failure.type, failure.message.empty() ? failure.message_template : failure.message);
}

ScriptError system_failure(const std::system_error& failure) {
  const std::error_code& code = failure.code();
  const bool is_errno = code.category() == std::generic_category() ||
                        code.category() == std::system_category();
  return error(is_errno ? errno_name(code.value()) : "internal_error", failure.what());
}

ScriptError describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const vault_data::EncryptedDBError& failure) {
    return database_error(failure);
  } catch (const vault_base_64::Base64DecodeError& failure) {
    return error("base64_decode_error", failure.what());
  } catch (const vault_storage::InvalidSealedData& failure) {
    return error("invalid_sealed_data", failure.what());
  } catch (const vault_storage::InvalidSalt& failure) {
    return error("invalid_salt", failure.what());
  } catch (const vault_storage::KeyDerivationFailed& failure) {
    return error("key_derivation_failed", failure.what());
  } catch (const vault_storage::SizeOutOfRange& failure) {
    return range_error("size_out_of_range", failure.what());
  } catch (const InvalidName& failure) {
    return error("invalid_name", failure.what());
  } catch (const vault_storage::FileBusy& failure) {
    return error("database_busy", failure.what());
  } catch (const vault_storage::FileTooLarge& failure) {
    return error("file_too_large", failure.what());
  } catch (const vault_storage::NotRegularFile& failure) {
    return error("not_regular_file", failure.what());
  } catch (const std::system_error& failure) {
    return system_failure(failure);
  } catch (const std::bad_alloc&) {
    return range_error("out_of_memory", "out of memory");
  } catch (const std::exception& failure) {
    return error("internal_error", failure.what());
  } catch (...) {
    return error("internal_error", "unknown failure");
  }
}

}  // namespace

std::string errno_name(int errno_value) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  if (const char* name = ::strerrorname_np(errno_value)) return name;
#endif
  return "E" + std::to_string(errno_value);
}

ScriptError describe_failure(std::exception_ptr failure) noexcept {
  try {
    return describe(failure);
  } catch (...) {
    // Describing needs memory too; these short texts need none.
    return {ScriptErrorKind::RangeError, "out_of_memory", "out of memory"};
  }
}

}  // namespace vault_calls
