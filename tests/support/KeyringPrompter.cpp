/*
 * Plays the keyring's password prompter on a given D-Bus bus, so that tests decide how each prompt
 * ends. A thread of its own runs a GLib loop: Run takes the bus name and exports the object,
 * OnMethod receives the calls, and Settle sends the answer back to the caller's callback object.
 * Answer, called from the test, stores the wanted reply under State's mutex and has Settle run on
 * the prompter's thread. A password travels encrypted through ExchangeReply. A held prompt is
 * declined once its time limit runs out.
 */
#include "KeyringPrompter.h"

#include <gio/gio.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <functional>
#include <vector>

namespace tzm::test
{
namespace
{

constexpr const char* kPrompterName = "org.gnome.keyring.SystemPrompter";
constexpr const char* kPrompterPath = "/org/gnome/keyring/Prompter";
constexpr const char* kCallbackInterface = "org.gnome.keyring.internal.Prompter.Callback";
constexpr const char* kProtocol = "sx-aes-1";

// GDBus checks the arguments of incoming calls against these signatures, which is why OnMethod can
// unpack them without testing their types. The two must be changed together.
constexpr const char* kInterfaceXml =
    "<node><interface name='org.gnome.keyring.internal.Prompter'>"
    "<method name='BeginPrompting'><arg name='callback' type='o' direction='in'/></method>"
    "<method name='PerformPrompt'><arg name='callback' type='o' direction='in'/>"
    "<arg name='type' type='s' direction='in'/><arg name='properties' type='a{sv}' "
    "direction='in'/><arg name='exchange' type='s' direction='in'/></method>"
    "<method name='StopPrompting'><arg name='callback' type='o' direction='in'/></method>"
    "</interface></node>";

std::string Base64(const unsigned char* data, std::size_t size)
{
    gchar* text = g_base64_encode(data, size);
    std::string result = text;
    g_free(text);
    return result;
}

// The value of key= in the exchange text's [sx-aes-1] group, decoded.
std::vector<unsigned char> ExchangeField(const std::string& exchange, const std::string& key)
{
    std::vector<unsigned char> result;
    // The newline in front keeps the key from matching the tail of a longer one. For
    // "[sx-aes-1]\npublic=QUJD\n" and key "public" the result is the three bytes of "ABC".
    const std::string marker = "\n" + key + "=";
    const std::size_t at = exchange.find(marker);
    if (exchange.rfind(std::string("[") + kProtocol + "]", 0) != 0 || at == std::string::npos)
        return result;
    const std::size_t start = at + marker.size();
    const std::size_t end = exchange.find('\n', start);
    // The last line may lack its newline; npos as the length then takes the rest of the text.
    const std::string value = exchange.substr(start, end == std::string::npos ? end : end - start);
    gsize size = 0;
    guchar* decoded = g_base64_decode(value.c_str(), &size);
    result.assign(decoded, decoded + size);
    g_free(decoded);
    return result;
}

// The prompter's half of the secret exchange with the secret sent: Diffie-Hellman over the
// 1536-bit IKE group, the shared value (padded to the group's size) through HKDF-SHA256 into an
// AES-128 key, and the secret in AES-128-CBC with PKCS#7 padding. Empty when the client's half
// does not parse.
std::string ExchangeReply(const std::string& clientExchange, const std::string& secret)
{
    const std::vector<unsigned char> peerBytes = ExchangeField(clientExchange, "public");
    if (peerBytes.empty())
        return {};
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* prime = BN_get_rfc3526_prime_1536(nullptr);
    BIGNUM* base = BN_new();
    BIGNUM* priv = BN_new();
    BIGNUM* pub = BN_new();
    BIGNUM* shared = BN_new();
    BIGNUM* peer = BN_bin2bn(peerBytes.data(), static_cast<int>(peerBytes.size()), nullptr);
    std::string reply;
    const int primeSize = BN_num_bytes(prime);
    // 1536 bits are 192 bytes. Without the padding, a shared value with a zero first byte, about
    // one in 256, would give the two sides different keys.
    std::vector<unsigned char> ikm(static_cast<std::size_t>(primeSize));
    std::vector<unsigned char> pubBytes(static_cast<std::size_t>(primeSize));
    unsigned char key[16];
    unsigned char iv[16];
    // Tells the derivation how many bytes to produce, here 16, the size of an AES-128 key.
    std::size_t keySize = sizeof key;
    bool ok = BN_set_word(base, 2) == 1 && BN_rand_range(priv, prime) == 1 &&
              BN_mod_exp(pub, base, priv, prime, ctx) == 1 &&
              BN_mod_exp(shared, peer, priv, prime, ctx) == 1 &&
              BN_bn2binpad(shared, ikm.data(), primeSize) == primeSize &&
              RAND_bytes(iv, sizeof iv) == 1;
    if (ok) {
        // No salt and no info are set, so the client has to derive its key without them too.
        EVP_PKEY_CTX* kdf = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        ok = kdf != nullptr && EVP_PKEY_derive_init(kdf) == 1 &&
             EVP_PKEY_CTX_set_hkdf_md(kdf, EVP_sha256()) == 1 &&
             EVP_PKEY_CTX_set1_hkdf_key(kdf, ikm.data(), static_cast<int>(ikm.size())) == 1 &&
             EVP_PKEY_derive(kdf, key, &keySize) == 1;
        EVP_PKEY_CTX_free(kdf);
    }
    // Padding adds 1 to 16 bytes: an 11-byte secret encrypts to 16 bytes and a 16-byte one to 32.
    // The 32 spare bytes cover that.
    std::vector<unsigned char> cipherText(secret.size() + 32);
    int written = 0;
    int last = 0;
    if (ok) {
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        ok = cipher != nullptr &&
             EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, key, iv) == 1 &&
             EVP_EncryptUpdate(cipher, cipherText.data(), &written,
                               reinterpret_cast<const unsigned char*>(secret.data()),
                               static_cast<int>(secret.size())) == 1 &&
             EVP_EncryptFinal_ex(cipher, cipherText.data() + written, &last) == 1;
        EVP_CIPHER_CTX_free(cipher);
    }
    if (ok) {
        // The public number goes out without leading zeros, unlike the padded shared value, so its
        // true length is needed for the encoding.
        const int pubSize = BN_bn2bin(pub, pubBytes.data());
        reply = std::string("[") + kProtocol +
                "]\npublic=" + Base64(pubBytes.data(), static_cast<std::size_t>(pubSize)) +
                "\nsecret=" + Base64(cipherText.data(), static_cast<std::size_t>(written + last)) +
                "\niv=" + Base64(iv, sizeof iv) + "\n";
    }
    // There is no return between the allocations and here, so failed steps free everything as
    // well. The private and shared numbers are wiped before they are freed.
    BN_free(peer);
    BN_clear_free(shared);
    BN_free(pub);
    BN_clear_free(priv);
    BN_free(base);
    BN_free(prime);
    BN_CTX_free(ctx);
    return reply;
}

} // namespace

// What the prompter's thread and the test's thread share. The owner keeps it alive until that
// thread has been joined, so callbacks may hold plain pointers to it. The bus is used on the
// prompter's thread only.
struct KeyringPrompter::State {
    KeyringPrompter* owner = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;

    std::mutex mutex; // guards what follows: Answer() comes from the test's thread
    Reply reply = Reply::Hold;
    std::string password;
    bool pending = false;    // a password prompt waits for its answer
    unsigned heldPrompt = 0; // counts the prompts, so that a hold limit meets only its own
    std::chrono::seconds holdLimit{20};
    std::string caller;
    std::string callback;
    std::string exchange;

    void CallBack(const std::string& to, const std::string& path, const char* method,
                  GVariant* parameters)
    {
        // No reply handler is given, so the call is sent without waiting and a failure goes
        // unnoticed. The call takes over the floating parameters.
        g_dbus_connection_call(bus, to.c_str(), path.c_str(), kCallbackInterface, method,
                               parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
    }

    // The reply word is empty in answer to BeginPrompting and "yes" or "no" in answer to a prompt.
    // The dictionary of changed properties is sent empty.
    void Ready(const std::string& to, const std::string& path, const char* reply,
               const std::string& exchangeText)
    {
        CallBack(to, path, "PromptReady",
                 g_variant_new("(s@a{sv}s)", reply,
                               g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                               exchangeText.c_str()));
    }

    // Answers the waiting prompt unless the test holds it. On the prompter's thread.
    void Settle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!pending)
            return;
        if (reply == Reply::Hold) {
            // exchange gives the old value, so the limit is started once for a held prompt, even
            // if Settle runs again while it waits.
            if (!owner->m_waiting.exchange(true)) {
                const unsigned held = ++heldPrompt;
                GSource* limit =
                    g_timeout_source_new_seconds(static_cast<guint>(holdLimit.count()));
                // A limit is not cancelled when its prompt is answered, so it checks on firing. If
                // prompt 1 was answered and prompt 2 is now held, the limit of 1 finds held 1
                // against heldPrompt 2 and does nothing.
                auto* work = new std::function<void()>([this, held] {
                    {
                        const std::lock_guard<std::mutex> guard(mutex);
                        if (!pending || heldPrompt != held || reply != Reply::Hold)
                            return;
                        // This stays the reply for later prompts too, until Answer sets another.
                        // The guard's block ends before Settle, which locks the same mutex and
                        // would otherwise deadlock.
                        reply = Reply::Decline;
                    }
                    Settle();
                });
                // The last argument frees the function when the source is destroyed, whether or
                // not it ever ran.
                g_source_set_callback(
                    limit,
                    [](gpointer data) -> gboolean {
                        (*static_cast<std::function<void()>*>(data))();
                        return G_SOURCE_REMOVE;
                    },
                    work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
                // The limit must fire in the prompter's loop, so it is attached to that context
                // and not to the default one. The context then holds its own reference.
                g_source_attach(limit, context);
                g_source_unref(limit);
            }
            return;
        }
        // Cleared under the lock, so that a prompt is answered once even if an answer and its
        // limit come close together.
        pending = false;
        const std::string to = caller;
        const std::string path = callback;
        const std::string answer =
            reply == Reply::Password ? ExchangeReply(exchange, password) : std::string();
        // An exchange that could not be made turns the answer into "no" instead of sending "yes"
        // with no secret.
        const char* word = reply == Reply::Password && !answer.empty() ? "yes" : "no";
        lock.unlock();
        owner->m_waiting = false;
        Ready(to, path, word, answer);
    }

    void CountPrompt() { ++owner->m_prompts; }
    void SetWaiting(bool waiting) { owner->m_waiting = waiting; }

    // Runs work on the prompter's thread.
    void Invoke(std::function<void()> work)
    {
        // The copy on the heap lives until GLib has run the work. Called from another thread, the
        // work is queued and Invoke returns before it is done.
        auto* held = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
};

namespace
{

// Runs on the prompter's thread. Each prompting method is answered first and the callback object
// called afterwards, so the client has its method reply on the way before PromptReady or
// PromptDone.
void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
              const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
              gpointer data)
{
    auto* state = static_cast<KeyringPrompter::State*>(data);
    const std::string name = method;
    const gchar* callback = nullptr;
    if (name == "BeginPrompting") {
        g_variant_get(parameters, "(&o)", &callback);
        const std::string path = callback;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("()"));
        // Ready for the first prompt; the client's exchange comes with it.
        state->Ready(sender, path, "", "");
    } else if (name == "PerformPrompt") {
        const gchar* type = nullptr;
        const gchar* exchange = nullptr;
        GVariant* properties = nullptr;
        // The '&' strings point into the parameters and are not freed, so they are copied before
        // use. '@' hands over a reference to the dictionary, which is why that one is released.
        g_variant_get(parameters, "(&o&s@a{sv}&s)", &callback, &type, &properties, &exchange);
        const std::string path = callback;
        const std::string kind = type;
        const std::string exchangeText = exchange;
        g_variant_unref(properties);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("()"));
        // Prompts of another type are accepted at once; they are neither counted nor held.
        if (kind != "password") {
            state->Ready(sender, path, "yes", "");
            return;
        }
        {
            // The fields change together, so that Settle cannot pair one prompt's exchange with
            // another's callback. The lock ends before Settle takes it again.
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->pending = true;
            state->caller = sender;
            state->callback = path;
            state->exchange = exchangeText;
        }
        state->CountPrompt();
        state->Settle();
    } else if (name == "StopPrompting") {
        g_variant_get(parameters, "(&o)", &callback);
        const std::string path = callback;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            // Only the client that owns the waiting prompt withdraws it; a stop for another
            // callback path leaves it pending.
            if (state->callback == path)
                state->pending = false;
        }
        state->SetWaiting(false);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("()"));
        state->CallBack(sender, path, "PromptDone", g_variant_new("()"));
    } else {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    }
}

// The interface has no properties, so there are no handlers to get or set them.
const GDBusInterfaceVTable kVTable = {OnMethod, nullptr, nullptr, {}};

} // namespace

// Returns once Run has finished its setup, whether that worked or not; m_started tells which. The
// state is filled in before the thread starts and so needs no lock here.
KeyringPrompter::KeyringPrompter(const std::string& address, Reply reply, std::string password,
                                 std::chrono::seconds holdLimit)
    : m_state(std::make_unique<State>())
{
    m_state->owner = this;
    m_state->holdLimit = holdLimit;
    m_state->reply = reply;
    m_state->password = std::move(password);
    m_state->context = g_main_context_new();
    m_state->loop = g_main_loop_new(m_state->context, FALSE);
    m_thread = std::thread([this, address] { Run(address); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return m_setUp; });
}

KeyringPrompter::~KeyringPrompter()
{
    GMainLoop* loop = m_state->loop;
    // The quit is queued as work for the loop. Called directly, it could come between the end of
    // the setup and g_main_loop_run, be lost, and leave the join waiting for good.
    m_state->Invoke([loop] { g_main_loop_quit(loop); });
    m_thread.join();
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

// Settles a prompt that is waiting now, and otherwise sets the reply for those to come. It returns
// without waiting for the answer to be sent.
void KeyringPrompter::Answer(Reply reply, std::string password)
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->reply = reply;
        m_state->password = std::move(password);
    }
    State* state = m_state.get();
    state->Invoke([state] { state->Settle(); });
}

void KeyringPrompter::Run(const std::string& address)
{
    State& state = *m_state;
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered, so this has to come first.
    g_main_context_push_thread_default(state.context);
    GError* error = nullptr;
    guint registration = 0;
    GDBusNodeInfo* node = nullptr;
    state.bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (state.bus != nullptr) {
        // The bus going away must not end the test process with it.
        g_dbus_connection_set_exit_on_close(state.bus, FALSE);
        node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
    }
    // Each step runs only if the one before it worked, so error is set at most once.
    if (node != nullptr)
        registration = g_dbus_connection_register_object(
            state.bus, kPrompterPath, node->interfaces[0], &kVTable, &state, nullptr, &error);
    if (registration != 0) {
        // The name is asked for after the object is registered, so whoever finds the name also
        // finds the object. If it already has another owner, m_started becomes false.
        GVariant* owned = g_dbus_connection_call_sync(
            state.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kPrompterName, 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (owned != nullptr) {
            guint32 answer = 0;
            g_variant_get(owned, "(u)", &answer);
            m_started = answer == 1; // the primary owner
            g_variant_unref(owned);
        }
    }
    if (error != nullptr)
        g_error_free(error);
    {
        // Set under the mutex the constructor waits with; otherwise the notice could fall between
        // its check and its sleep and be missed.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_setUp = true;
    }
    m_ready.notify_all();
    // Runs after a failed setup as well, so that the destructor ends the thread the same way in
    // both cases.
    g_main_loop_run(state.loop);
    if (registration != 0)
        g_dbus_connection_unregister_object(state.bus, registration);
    if (node != nullptr)
        g_dbus_node_info_unref(node);
    if (state.bus != nullptr) {
        g_dbus_connection_close_sync(state.bus, nullptr, nullptr);
        g_object_unref(state.bus);
    }
    // Runs the work that is ready, without waiting for more, while the state still exists. Limits
    // not yet due go away with the context.
    while (g_main_context_iteration(state.context, FALSE)) {
    }
    g_main_context_pop_thread_default(state.context);
}

} // namespace tzm::test
