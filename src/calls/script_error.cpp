#include "calls/script_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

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

// The error of a code of the closed list, as its row says; a code the list
// does not hold is an internal error, so that none can leak out unlisted.
ScriptError listed(std::string_view code, std::string message) {
  const ErrorCodeRow* row = find_error_code(code);
  if (!row) row = find_error_code("internal_error");
  return {row->kind, std::string(row->code), std::move(message)};
}

template <class DatabaseError>
ScriptError database_error(const DatabaseError& failure) {
  return listed(failure.type, failure.message.empty() ? failure.message_template : failure.message);
}

// The errno name of the failure, empty for a code of no system. The system's
// own codes (errno values on POSIX, Win32 errors on Windows) go through the
// errno value they stand for.
std::string system_code(const std::error_code& code) {
  const std::error_condition condition = code.default_error_condition();
  if (condition.category() == std::generic_category()) return errno_name(condition.value());
  if (code.category() != std::system_category()) return {};
#ifdef _WIN32
  return "EIO";  // a Win32 error with no errno counterpart; the message has its number
#else
  return errno_name(code.value());
#endif
}

ScriptError system_failure(const std::system_error& failure) {
  std::string code = system_code(failure.code());
  if (code.empty()) return listed("internal_error", failure.what());
  return {ScriptErrorKind::Error, std::move(code), failure.what()};
}

// The names of the errno values a file operation can meet, for C libraries
// that cannot name them themselves (Windows'). The first name of a value is
// glibc's where two share it.
constexpr std::pair<int, const char*> errno_names[] = {
    {EPERM, "EPERM"},        {ENOENT, "ENOENT"},           {ESRCH, "ESRCH"},
    {EINTR, "EINTR"},        {EIO, "EIO"},                 {ENXIO, "ENXIO"},
    {E2BIG, "E2BIG"},        {ENOEXEC, "ENOEXEC"},         {EBADF, "EBADF"},
    {ECHILD, "ECHILD"},      {EAGAIN, "EAGAIN"},           {ENOMEM, "ENOMEM"},
    {EACCES, "EACCES"},      {EFAULT, "EFAULT"},           {EBUSY, "EBUSY"},
    {EEXIST, "EEXIST"},      {EXDEV, "EXDEV"},             {ENODEV, "ENODEV"},
    {ENOTDIR, "ENOTDIR"},    {EISDIR, "EISDIR"},           {EINVAL, "EINVAL"},
    {ENFILE, "ENFILE"},      {EMFILE, "EMFILE"},           {ENOTTY, "ENOTTY"},
    {EFBIG, "EFBIG"},        {ENOSPC, "ENOSPC"},           {ESPIPE, "ESPIPE"},
    {EROFS, "EROFS"},        {EMLINK, "EMLINK"},           {EPIPE, "EPIPE"},
    {EDOM, "EDOM"},          {ERANGE, "ERANGE"},           {EDEADLK, "EDEADLK"},
    {ENAMETOOLONG, "ENAMETOOLONG"}, {ENOLCK, "ENOLCK"},    {ENOSYS, "ENOSYS"},
    {ENOTEMPTY, "ENOTEMPTY"}, {EILSEQ, "EILSEQ"},          {ELOOP, "ELOOP"},
    {EOVERFLOW, "EOVERFLOW"}, {ECANCELED, "ECANCELED"},    {ETIMEDOUT, "ETIMEDOUT"},
    {EOPNOTSUPP, "EOPNOTSUPP"}, {ETXTBSY, "ETXTBSY"},
};

const char* known_errno_name(int errno_value) {
  for (const auto& [value, name] : errno_names) {
    if (value == errno_value) return name;
  }
  return nullptr;
}

ScriptError describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const vault_data::EncryptedDBError& failure) {
    return database_error(failure);
  } catch (const vault_base_64::Base64DecodeError& failure) {
    return listed("base64_decode_error", failure.what());
  } catch (const vault_storage::InvalidSealedData& failure) {
    return listed("invalid_sealed_data", failure.what());
  } catch (const vault_storage::InvalidSalt& failure) {
    return listed("invalid_salt", failure.what());
  } catch (const vault_storage::KeyDerivationFailed& failure) {
    return listed("key_derivation_failed", failure.what());
  } catch (const vault_storage::SizeOutOfRange& failure) {
    return listed("size_out_of_range", failure.what());
  } catch (const InvalidName& failure) {
    return listed("invalid_name", failure.what());
  } catch (const InvalidText& failure) {
    return listed("invalid_text", failure.what());
  } catch (const ResultTooLarge& failure) {
    return listed("result_too_large", failure.what());
  } catch (const EnvironmentClosing& failure) {
    return listed("environment_closing", failure.what());
  } catch (const vault_storage::FileBusy& failure) {
    return listed("database_busy", failure.what());
  } catch (const vault_storage::FileTooLarge& failure) {
    return listed("file_too_large", failure.what());
  } catch (const vault_storage::SaveTooLarge& failure) {
    return listed("save_too_large", failure.what());
  } catch (const vault_storage::NotRegularFile& failure) {
    return listed("not_regular_file", failure.what());
  } catch (const std::system_error& failure) {
    return system_failure(failure);
  } catch (const std::bad_alloc&) {
    return listed("out_of_memory", "out of memory");
  } catch (const std::exception& failure) {
    return listed("internal_error", failure.what());
  } catch (...) {
    return listed("internal_error", "unknown failure");
  }
}

}  // namespace

const ErrorCodeRow* find_error_code(std::string_view code) noexcept {
  const auto found = std::find_if(error_codes.begin(), error_codes.end(),
                                  [code](const ErrorCodeRow& row) { return row.code == code; });
  return found == error_codes.end() ? nullptr : &*found;
}

bool is_file_system_code(std::string_view code) noexcept {
  return code.size() > 1 && code[0] == 'E' &&
         std::all_of(code.begin() + 1, code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

std::string errno_name(int errno_value) {
  if (const char* name = known_errno_name(errno_value)) return name;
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
