#include "platform/KeyStore.h"

#include <libsecret/secret.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/HexDigit.h"

namespace tzm
{
namespace
{

constexpr const char* kApplication = "tovak-manager";
constexpr const char* kItemLabel = "Tovak Zeradad Manager: key of the remembered login";
constexpr std::size_t kHexSize = 2 * sizeof(ProtectionKey);

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

const SecretSchema* KeySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.tovak.Manager.ProtectionKey";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "application";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

// The schema for searches. A collection loaded locked from disk knows an item's attributes only
// as hashes, and gnome-keyring keeps no hash of the schema's name: matching the name would find
// nothing there, and a locked key would look missing.
const SecretSchema* SearchSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made = *KeySchema();
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return made;
    }();
    return &schema;
}

Attributes KeyAttributes()
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("application"), g_strdup(kApplication));
    return Attributes(table);
}

// Errors that mean nobody serves the Secret Service on the bus, or the bus itself is gone.
bool MeansNoKeyring(const GError* error)
{
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            return true;
        default:
            return false;
        }
    }
    return error->domain == G_IO_ERROR &&
           (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_CONNECTION_REFUSED ||
            error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_BROKEN_PIPE);
}

// The keyring's messages quote with typographic marks, which 8-bit text (the error box, the
// activity log) cannot show.
std::string PlainQuotes(std::string text)
{
    for (const char* mark : {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99"}) {
        const char plain = mark[2] == '\x9C' || mark[2] == '\x9D' ? '"' : '\'';
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, 3, 1, plain);
    }
    return text;
}

KeyringKeys FromError(GError* raw)
{
    const Error error(raw);
    KeyringKeys result;
    if (MeansNoKeyring(error.get())) {
        result.status = KeyringStatus::NoKeyring;
    } else if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        result.status = KeyringStatus::Locked;
    } else {
        result.status = KeyringStatus::Failed;
        g_dbus_error_strip_remote_error(error.get());
        result.error = PlainQuotes(error->message ? error->message : "unknown error");
    }
    return result;
}

bool KeyFromHex(const char* text, std::size_t size, ProtectionKey& key)
{
    if (text == nullptr || size != kHexSize)
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(key.data(), key.size());
            return false;
        }
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// The session bus and a fresh Secret Service proxy on it, for one call. libsecret takes GLib's
// shared session-bus connection; holding it only for the call lets GLib drop it afterwards, so
// the next call connects anew to the bus DBUS_SESSION_BUS_ADDRESS then names, and a closed bus
// is never reused. A main context of its own keeps the bus's signals away from the caller's
// event loop (Qt's, on the GUI thread).
class SecretSession
{
public:
    explicit SecretSession(const KeyringCancel* cancel)
        : m_context(g_main_context_new()),
          m_cancellable(cancel ? static_cast<GCancellable*>(cancel->Handle()) : nullptr)
    {
        g_main_context_push_thread_default(m_context);
    }
    ~SecretSession()
    {
        m_service.reset();
        m_bus.reset();
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    SecretSession(const SecretSession&) = delete;
    SecretSession& operator=(const SecretSession&) = delete;

    // False with the result's status set when no keyring can be reached.
    bool Open(KeyringKeys& result)
    {
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, m_cancellable, &raw);
        if (bus == nullptr) {
            const Error ignored(raw);
            result.status = KeyringStatus::NoKeyring;
            return false;
        }
        m_bus.reset(bus);
        // GLib would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        // A proxy of our own (not secret_service_get's cached one, which outlives its bus).
        SecretService* service = secret_service_open_sync(
            SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, m_cancellable, &raw);
        if (service == nullptr) {
            result = FromError(raw);
            return false;
        }
        m_service.reset(service);
        return true;
    }

    SecretService* Service() const { return m_service.get(); }
    GDBusConnection* Bus() const { return m_bus.get(); }
    GMainContext* Context() const { return m_context; }
    GCancellable* Cancellable() const { return m_cancellable; }

private:
    GMainContext* m_context;
    GCancellable* m_cancellable;
    Owned<GDBusConnection> m_bus;
    Owned<SecretService> m_service;
};

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";

// An open unlock prompt, shared with the bus callbacks that may still be queued after the wait.
struct PromptWait {
    bool done = false;
    bool dismissed = true;
    bool vanished = false;
    int unlocked = 0;
};
using SharedWait = std::shared_ptr<PromptWait>;

void ForgetWait(gpointer data)
{
    delete static_cast<SharedWait*>(data);
}

void OnPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data)
{
    PromptWait& wait = **static_cast<SharedWait*>(data);
    wait.done = true;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
        return;
    gboolean dismissed = TRUE;
    GVariant* result = nullptr;
    g_variant_get(parameters, "(bv)", &dismissed, &result);
    wait.dismissed = dismissed != FALSE;
    if (!wait.dismissed && g_variant_is_of_type(result, G_VARIANT_TYPE("ao")))
        wait.unlocked = static_cast<int>(g_variant_n_children(result));
    g_variant_unref(result);
}

void OnKeyringVanished(GDBusConnection*, const gchar*, gpointer data)
{
    PromptWait& wait = **static_cast<SharedWait*>(data);
    wait.done = true;
    wait.vanished = true;
}

void OnWaitCancelled(GCancellable*, gpointer context)
{
    g_main_context_wakeup(static_cast<GMainContext*>(context));
}

// Runs the keyring's prompt at path and waits for it on the session's context; a cancel ends
// the wait at once. The number unlocked.
int RunPrompt(SecretSession& session, const std::string& path, GError** raw)
{
    GDBusConnection* bus = session.Bus();
    GCancellable* cancellable = session.Cancellable();
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(session.Service()));
    if (owner == nullptr) {
        g_set_error_literal(raw, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "no keyring");
        return 0;
    }
    const SharedWait wait = std::make_shared<PromptWait>();
    const guint completed = g_dbus_connection_signal_subscribe(
        bus, owner, kPromptInterface, "Completed", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        OnPromptCompleted, new SharedWait(wait), ForgetWait);
    const guint watch =
        g_bus_watch_name_on_connection(bus, owner, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                       OnKeyringVanished, new SharedWait(wait), ForgetWait);
    const gulong woken = cancellable
                             ? g_cancellable_connect(cancellable, G_CALLBACK(OnWaitCancelled),
                                                     session.Context(), nullptr)
                             : 0;
    GVariant* shown = g_dbus_connection_call_sync(bus, owner, path.c_str(), kPromptInterface,
                                                  "Prompt", g_variant_new("(s)", ""), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, cancellable, raw);
    if (shown != nullptr) {
        g_variant_unref(shown);
        while (!wait->done && !g_cancellable_is_cancelled(cancellable))
            g_main_context_iteration(session.Context(), TRUE);
    }
    // A cancel leaves the prompt to the user: gnome-keyring 42 aborts when an open unlock prompt
    // is dismissed (perform_next_unlock: assertion failed: (!self->current)).
    if (!wait->done && *raw == nullptr && g_cancellable_is_cancelled(cancellable))
        g_set_error_literal(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
    if (woken != 0)
        g_cancellable_disconnect(cancellable, woken);
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus, completed);
    g_free(owner);
    if (*raw == nullptr && wait->vanished)
        g_set_error_literal(raw, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "keyring gone");
    return wait->dismissed ? 0 : wait->unlocked;
}

// Unlocks the objects (items or collections) through the keyring's own interface, prompting as
// it asks: libsecret's unlock cannot be cancelled while its prompt is open (it dismisses the
// prompt, whose end never completes its task, and waits for good). The number unlocked; raw on
// an error.
int UnlockObjects(SecretSession& session, const std::vector<std::string>& paths, GError** raw)
{
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("ao"));
    for (const std::string& path : paths)
        g_variant_builder_add(&objects, "o", path.c_str());
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(session.Service()));
    if (owner == nullptr) {
        g_variant_builder_clear(&objects);
        g_set_error_literal(raw, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "no keyring");
        return 0;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(session.Bus(), owner, kServicePath, kServiceInterface, "Unlock",
                                    g_variant_new("(ao)", &objects), G_VARIANT_TYPE("(aoo)"),
                                    G_DBUS_CALL_FLAGS_NONE, -1, session.Cancellable(), raw);
    g_free(owner);
    if (reply == nullptr)
        return 0;
    GVariant* unlockedNow = nullptr;
    const gchar* prompt = nullptr;
    g_variant_get(reply, "(@ao&o)", &unlockedNow, &prompt);
    const int unlocked = static_cast<int>(g_variant_n_children(unlockedNow));
    const std::string promptPath = prompt;
    g_variant_unref(unlockedNow);
    g_variant_unref(reply);
    if (promptPath == "/")
        return unlocked;
    return unlocked + RunPrompt(session, promptPath, raw);
}

std::string PathOf(gpointer proxy)
{
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
}

KeyringKeys ReadKeys(SecretSession& session)
{
    SecretService* service = session.Service();
    const Attributes attributes = KeyAttributes();
    GError* raw = nullptr;
    const ObjectList items(secret_service_search_sync(
        service, SearchSchema(), attributes.get(), SECRET_SEARCH_ALL, session.Cancellable(), &raw));
    if (raw != nullptr)
        return FromError(raw);
    KeyringKeys result;
    if (!items) {
        result.status = KeyringStatus::NoKey;
        return result;
    }

    std::vector<std::string> locked;
    for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data)))
            locked.push_back(PathOf(entry->data));
    }
    if (!locked.empty()) {
        // The keyring prompts the user; a declined prompt unlocks nothing and is no error.
        UnlockObjects(session, locked, &raw);
        if (raw != nullptr)
            return FromError(raw);
    }

    bool stillLocked = false;
    bool damaged = false;
    std::optional<KeyringKeys> failure;
    for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        if (!secret_item_load_secret_sync(item, session.Cancellable(), &raw)) {
            KeyringKeys problem = FromError(raw);
            raw = nullptr;
            if (problem.status == KeyringStatus::Locked)
                stillLocked = true;
            else if (!failure)
                failure = std::move(problem);
            continue;
        }
        const Value value(secret_item_get_secret(item));
        gsize size = 0;
        const gchar* text = value ? secret_value_get(value.get(), &size) : nullptr;
        ProtectionKey key{};
        if (KeyFromHex(text, size, key)) {
            result.keys.push_back(key);
            OPENSSL_cleanse(key.data(), key.size());
        } else {
            damaged = true;
        }
    }
    if (!result.keys.empty())
        result.status = KeyringStatus::Found;
    else if (failure)
        return std::move(*failure);
    else if (stillLocked)
        result.status = KeyringStatus::Locked;
    else
        result.status = damaged ? KeyringStatus::Damaged : KeyringStatus::NoKey;
    return result;
}

// A failure of the keyring to take a key (no default collection, an error on storing): the key
// file may take it instead. A locked keyring or one that went away stays what it is.
KeyringKeys CannotStore(GError* raw)
{
    KeyringKeys result = FromError(raw);
    if (result.status == KeyringStatus::Failed)
        result.status = KeyringStatus::CannotStore;
    return result;
}

// Stores a fresh random key in the default collection, unlocking it first.
KeyringKeys StoreNewKey(SecretSession& session)
{
    SecretService* service = session.Service();
    GError* raw = nullptr;
    const Owned<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, session.Cancellable(), &raw));
    if (raw != nullptr)
        return CannotStore(raw);
    KeyringKeys result;
    if (collection && secret_collection_get_locked(collection.get())) {
        const int unlocked = UnlockObjects(session, {PathOf(collection.get())}, &raw);
        if (raw != nullptr)
            return FromError(raw);
        if (unlocked == 0) {
            result.status = KeyringStatus::Locked;
            return result;
        }
    }

    ProtectionKey key{};
    char hex[kHexSize + 1] = {};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        result.status = KeyringStatus::Failed;
        result.error = "no random key could be made";
        return result;
    }
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < key.size(); ++i) {
        hex[2 * i] = kDigits[key[i] >> 4];
        hex[2 * i + 1] = kDigits[key[i] & 0x0F];
    }
    OPENSSL_cleanse(key.data(), key.size());
    const Value value(secret_value_new(hex, static_cast<gssize>(kHexSize), "text/plain"));
    OPENSSL_cleanse(hex, sizeof hex);
    const Attributes attributes = KeyAttributes();
    if (!secret_service_store_sync(service, KeySchema(), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, kItemLabel, value.get(),
                                   session.Cancellable(), &raw))
        return CannotStore(raw);
    result.status = KeyringStatus::Found;
    return result;
}

} // namespace

KeyringKeys::~KeyringKeys()
{
    for (ProtectionKey& key : keys)
        OPENSSL_cleanse(key.data(), key.size());
}

KeyringCancel::KeyringCancel() : m_cancellable(g_cancellable_new()) {}

KeyringCancel::~KeyringCancel()
{
    g_object_unref(m_cancellable);
}

void KeyringCancel::Cancel()
{
    g_cancellable_cancel(static_cast<GCancellable*>(m_cancellable));
}

bool KeyringCancel::Cancelled() const
{
    return g_cancellable_is_cancelled(static_cast<GCancellable*>(m_cancellable)) != FALSE;
}

KeyringKeys LookUpKeyringKeys(const KeyringCancel* cancel)
{
    KeyringKeys result;
    SecretSession session(cancel);
    if (!session.Open(result))
        return result;
    return ReadKeys(session);
}

KeyringKeys ObtainKeyringKey(const KeyringCancel* cancel)
{
    KeyringKeys result;
    SecretSession session(cancel);
    if (!session.Open(result))
        return result;
    result = ReadKeys(session);
    if (result.status == KeyringStatus::NoKey || result.status == KeyringStatus::Damaged) {
        KeyringKeys stored = StoreNewKey(session);
        if (stored.status != KeyringStatus::Found)
            return stored;
        // Read back what the keyring kept: a key another program stored meanwhile wins.
        result = ReadKeys(session);
        if (result.status == KeyringStatus::NoKey || result.status == KeyringStatus::Damaged) {
            result.status = KeyringStatus::CannotStore;
            result.error = "it did not keep the new key";
        }
    }
    while (result.keys.size() > 1) {
        OPENSSL_cleanse(result.keys.back().data(), result.keys.back().size());
        result.keys.pop_back();
    }
    return result;
}

std::string KeyringProblem(const KeyringKeys& keys)
{
    switch (keys.status) {
    case KeyringStatus::Found:
        return {};
    case KeyringStatus::NoKey:
        return "its key is no longer in the keyring";
    case KeyringStatus::Damaged:
        return "its key in the keyring is damaged";
    case KeyringStatus::NoKeyring:
        return "no keyring answers on the session bus";
    case KeyringStatus::Locked:
        return "the keyring stayed locked";
    case KeyringStatus::CannotStore:
        return "the keyring cannot take the key: " + keys.error;
    case KeyringStatus::Failed:
        break;
    }
    return "the keyring failed: " + keys.error;
}

} // namespace tzm
