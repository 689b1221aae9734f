#include "addon/vault_handle.hpp"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "addon/script_environment.hpp"
#include "addon/summary_answer.hpp"
#include "addon/vault_values.hpp"
#include "addon/vault_worker.hpp"
#include "calls/remembered_keys.hpp"

namespace vault_addon {
namespace {

using vault_calls::Vault;
using Shared = std::shared_ptr<Vault>;

// Secrets arrive as script strings; their UTF-8 copies are wiped once the
// model holds them.
class Argument {
 public:
  explicit Argument(const Napi::Value& value) : bytes_(utf8_argument(value)) {}
  Argument(Argument&&) = default;
  ~Argument() { vault_storage::wipe(bytes_); }
  const std::string& text() const noexcept { return bytes_; }

 private:
  std::string bytes_;
};

// A text argument's UTF-8 bytes straight into a plaintext.
vault_data::Plaintext plaintext_argument(const Napi::Value& value) {
  const Argument text(value);
  return vault_data::Plaintext(text.text().data(), text.text().size());
}

// Properties come as one array of names and values in turn, from index first.
vault_data::Properties properties_of(const Napi::Array& pairs, uint32_t first = 0) {
  vault_data::Properties properties;
  for (uint32_t i = first; i + 1 < pairs.Length(); i += 2) {
    properties.insert_or_assign(plaintext_argument(pairs.Get(i)), plaintext_argument(pairs.Get(i + 1)));
  }
  return properties;
}

// Entry names are plaintext too: held wiped for as many attempts as a call makes.
std::shared_ptr<const Argument> held_argument(const Napi::Value& value) {
  // The pointer makes the capture copyable, which std::function demands of the work; Argument
  // itself can only be moved.
  return std::make_shared<const Argument>(value);
}

// An entry as one array: its name, then property names and values in turn.
vault_data::Entry entry_of(const Napi::Array& fields) {
  return vault_data::Entry(plaintext_argument(fields.Get(0u)), properties_of(fields, 1));
}

// The vault's changes keep what they freed for the next call: trimming walks
// the whole heap (a tenth of a key derivation at 10,000 entries), and what
// they free was wiped as it went (entries, plaintexts and texts wipe themselves).
constexpr FreedMemory freed_by_changes = FreedMemory::kept;

}  // namespace

template <Napi::Value (VaultHandle::*Method)(const Napi::CallbackInfo&)>
Napi::Value VaultHandle::guarded(const Napi::CallbackInfo& info) {
  // The lambda runs before settled_now returns, so capturing by reference holds. What it throws
  // while converting arguments or queueing becomes a rejected promise instead of a synchronous
  // exception.
  return settled_now(info.Env(), [&] { return (this->*Method)(info); });
}

Napi::Function VaultHandle::define(Napi::Env env) {
  Napi::Function constructor = DefineClass(
      env, "VaultHandle",
      {InstanceMethod<&VaultHandle::guarded<&VaultHandle::list>>("list"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::get>>("get"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::get_many>>("getMany"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::history>>("history"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::entries>>("entries"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::export_texts>>("exportTexts"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::password_ages>>("passwordAges"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::add>>("add"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::edit>>("edit"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::remove>>("remove"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::rename>>("rename"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::restore>>("restore"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::add_many>>("addMany"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::change_passphrase>>("changePassphrase"),
       InstanceMethod<&VaultHandle::guarded<&VaultHandle::merge>>("merge"),
       InstanceMethod<&VaultHandle::lock>("lock"),
       InstanceMethod<&VaultHandle::call_made>("callMade"),
       InstanceMethod<&VaultHandle::call_settled>("callSettled"),
       InstanceMethod<&VaultHandle::check>("check")});
  module_environment(env).object_class = Napi::Persistent(constructor);
  return constructor;
}

Napi::Object VaultHandle::make(Napi::Env env, Shared vault) {
  auto* held = new Shared(std::move(vault));
  Napi::External<Shared> external =
      Napi::External<Shared>::New(env, held, [](Napi::Env, Shared* shared) { delete shared; });
  return module_environment(env).object_class.New({external});
}

VaultHandle::VaultHandle(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<VaultHandle>(info), env_(info.Env()) {
  // A script can reach this constructor through a vault object's constructor property. Throwing
  // here leaves the object unconstructed, so ~VaultHandle does not run and may count on vault_ and
  // the hook being set.
  if (info.Length() != 1 || !info[0].IsExternal()) {
    throw Napi::TypeError::New(info.Env(), "vaults come from open() and create()");
  }
  vault_ = *info[0].As<Napi::External<Shared>>().Data();
  napi_add_env_cleanup_hook(env_, &VaultHandle::lock_at_cleanup, this);
}

VaultHandle::~VaultHandle() {
  napi_remove_env_cleanup_hook(env_, &VaultHandle::lock_at_cleanup, this);
  // Work in flight may still hold the vault; the key goes now all the same.
  vault_->lock();
}

void VaultHandle::lock_at_cleanup(void* handle) {
  static_cast<VaultHandle*>(handle)->vault_->lock();
}

Napi::Value VaultHandle::list(const Napi::CallbackInfo& info) {
  // Packed on the pool thread, straight from the held document.
  return run_on_pool(info.Env(), [vault = vault_] {
    PackedTexts packed;
    vault->list([&packed](std::string_view name) { packed.add(name); });
    return packed;
  });
}

Napi::Value VaultHandle::get(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_, name = held_argument(info[0])] {
    return vault->get(name->text());
  });
}

// Names come as one array of strings; the answer is packed (ManyEntries).
Napi::Value VaultHandle::get_many(const Napi::CallbackInfo& info) {
  const Napi::Array given = info[0].As<Napi::Array>();
  auto names = std::make_shared<std::vector<Argument>>();
  names->reserve(given.Length());
  for (uint32_t i = 0; i < given.Length(); ++i) names->emplace_back(given.Get(i));
  return run_on_pool(info.Env(), [vault = vault_, names] {
    std::vector<std::string_view> views;
    views.reserve(names->size());
    for (const Argument& name : *names) views.push_back(name.text());
    return ManyEntries{vault->get_many(views)};
  });
}

Napi::Value VaultHandle::history(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_, name = held_argument(info[0])] {
    return vault->history(name->text());
  });
}

Napi::Value VaultHandle::entries(const Napi::CallbackInfo& info) {
  const auto notes = info[0].ToBoolean().Value() ? vault_calls::SummaryNotes::included
                                                 : vault_calls::SummaryNotes::left_out;
  // A search's query, lowered by the script; none for every summary.
  std::optional<std::string> query;
  if (info[1].IsString()) query = utf8_argument(info[1]);
  // Written on the pool thread, straight from the held document.
  return run_on_pool(info.Env(), [vault = vault_, notes, query = std::move(query)] {
    SummaryAnswer answer(query);
    vault->entries(notes, [&answer](const vault_calls::EntrySummary& summary) { answer.add(summary); });
    return answer;
  });
}

Napi::Value VaultHandle::export_texts(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_] { return vault->export_texts(); });
}

Napi::Value VaultHandle::password_ages(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_] { return vault->password_ages(); });
}

Napi::Value VaultHandle::add(const Napi::CallbackInfo& info) {
  // Every attempt adds the same entry: the work keeps its copy.
  return run_on_pool(info.Env(), [vault = vault_, entry = entry_of(info[0].As<Napi::Array>())] {
    vault->add(entry);
    return Done{};
  }, freed_by_changes);
}

// The changes come as the prefixes of the properties replaced, the names of
// the properties removed, and the names and values of those set in turn.
Napi::Value VaultHandle::edit(const Napi::CallbackInfo& info) {
  vault_calls::EntryChanges changes;
  const Napi::Array prefixes = info[1].As<Napi::Array>();
  for (uint32_t i = 0; i < prefixes.Length(); ++i) {
    changes.replaced_prefixes.push_back(utf8_argument(prefixes.Get(i)));
  }
  const Napi::Array removed = info[2].As<Napi::Array>();
  for (uint32_t i = 0; i < removed.Length(); ++i) {
    changes.removed.push_back(plaintext_argument(removed.Get(i)));
  }
  changes.set = properties_of(info[3].As<Napi::Array>());
  // The changes are plaintexts, wiped when the last attempt is done with them.
  auto held = std::make_shared<vault_calls::EntryChanges>(std::move(changes));
  return run_on_pool(info.Env(), [vault = vault_, name = held_argument(info[0]), held] {
    vault->edit(name->text(), *held);
    return Done{};
  }, freed_by_changes);
}

Napi::Value VaultHandle::remove(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_, name = held_argument(info[0])] {
    vault->remove(name->text());
    return Done{};
  }, freed_by_changes);
}

Napi::Value VaultHandle::rename(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_, from = held_argument(info[0]),
                                  to = held_argument(info[1])] {
    vault->rename(from->text(), to->text());
    return Done{};
  }, freed_by_changes);
}

Napi::Value VaultHandle::restore(const Napi::CallbackInfo& info) {
  return run_on_pool(info.Env(), [vault = vault_, name = held_argument(info[0]),
                                  id = utf8_argument(info[1])] {
    vault->restore(name->text(), id);
    return Done{};
  }, freed_by_changes);
}

// Entries come as one array of entries, each as add() takes it.
Napi::Value VaultHandle::add_many(const Napi::CallbackInfo& info) {
  const Napi::Array given = info[0].As<Napi::Array>();
  std::vector<vault_data::Entry> entries;
  entries.reserve(given.Length());
  for (uint32_t i = 0; i < given.Length(); ++i) entries.push_back(entry_of(given.Get(i).As<Napi::Array>()));
  const auto existing = info[1].ToBoolean().Value() ? vault_calls::ExistingEntries::fail
                                                    : vault_calls::ExistingEntries::skip;
  auto held = std::make_shared<std::vector<vault_data::Entry>>(std::move(entries));
  return run_on_pool(info.Env(), [vault = vault_, held, existing] {
    return vault->add_many(*held, existing);
  }, freed_by_changes);
}

Napi::Value VaultHandle::change_passphrase(const Napi::CallbackInfo& info) {
  // Captured by the work, so it outlives a single attempt: a retry after a held lock can reuse the
  // keys derived before.
  auto keys = std::make_shared<vault_calls::RememberedKeys>();
  return run_on_pool(info.Env(), [vault = vault_, passphrase = std::make_shared<Argument>(info[0]), keys] {
    vault->change_passphrase(passphrase->text(), keys.get());
    return Done{};
  });
}

Napi::Value VaultHandle::merge(const Napi::CallbackInfo& info) {
  std::shared_ptr<Argument> remote_passphrase;
  if (!info[2].IsNull() && !info[2].IsUndefined()) {
    remote_passphrase = std::make_shared<Argument>(info[2]);
  }
  auto keys = std::make_shared<vault_calls::RememberedKeys>();
  return run_on_pool(info.Env(), [vault = vault_, salt = utf8_argument(info[0]),
                                  content = utf8_argument(info[1]), remote_passphrase, keys] {
    // Stays empty when the script gave null or undefined. Otherwise it views the copy that the
    // work owns, valid for the whole merge; an empty string still counts as a given passphrase.
    std::optional<std::string_view> passphrase;
    if (remote_passphrase) passphrase = remote_passphrase->text();
    return vault->merge(salt, content, passphrase, keys.get());
  }, freed_by_changes);
}

Napi::Value VaultHandle::lock(const Napi::CallbackInfo& info) {
  vault_->lock();
  return info.Env().Undefined();
}

Napi::Value VaultHandle::call_made(const Napi::CallbackInfo& info) {
  vault_->session().call_made();
  return check(info);
}

Napi::Value VaultHandle::call_settled(const Napi::CallbackInfo& info) {
  vault_->session().call_settled();
  return check(info);
}

Napi::Value VaultHandle::check(const Napi::CallbackInfo& info) {
  const std::optional<std::chrono::nanoseconds> left = vault_->session().check();
  if (!left) return info.Env().Null();
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*left);
  return Napi::Number::New(info.Env(), static_cast<double>(milliseconds.count()));
}

}  // namespace vault_addon
