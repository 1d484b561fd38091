#pragma once

#include <array>
#include <string>
#include <vector>

namespace tzm
{

// A 256-bit AES key.
using ProtectionKey = std::array<unsigned char, 32>;

// The protection key kept in the desktop's keyring: the Secret Service (GNOME Keyring, KWallet)
// on the session bus, through libsecret. The item is labelled for this program and found by the
// attribute application=tovak-manager; its secret is the key as 64 hex digits.
//
// Every call connects to the bus that DBUS_SESSION_BUS_ADDRESS names at that moment and lets go
// of it before returning, so a bus or keyring that goes away between calls is met afresh and
// never ends the process. Calls block until the keyring answers; an unlock prompt
// waits for the user, so the GUI thread never makes them. Any other thread; calls share nothing.
enum class KeyringStatus {
    Found,     // keys holds the stored key(s)
    NoKey,     // the keyring answers and holds no key of ours
    Damaged,   // an item of ours is there but holds no key
    NoKeyring, // no Secret Service answers on the session bus (or there is no session bus)
    Locked,    // the keyring stayed locked: the user declined to unlock it
    Failed,    // the keyring answered with an error; error is its message
    // The keyring answers but could not store a new key (no default collection, an error on
    // storing); error says why. The key file may take the key instead.
    CannotStore,
};

struct KeyringKeys {
    KeyringStatus status = KeyringStatus::NoKeyring;
    // Found: every key of ours in the keyring, normally one (two programs that made one at the
    // same moment leave two).
    std::vector<ProtectionKey> keys;
    std::string error;

    KeyringKeys() = default;
    KeyringKeys(const KeyringKeys&) = delete;
    KeyringKeys& operator=(const KeyringKeys&) = delete;
    KeyringKeys(KeyringKeys&&) = default;
    KeyringKeys& operator=(KeyringKeys&&) = default;
    ~KeyringKeys(); // wipes the keys
};

// Cancels keyring calls from another thread: a call under way with it returns at once (an
// unlock prompt it waits on stays open for the user to answer) and every later call with it
// fails at once. Any thread.
class KeyringCancel
{
public:
    KeyringCancel();
    ~KeyringCancel();
    KeyringCancel(const KeyringCancel&) = delete;
    KeyringCancel& operator=(const KeyringCancel&) = delete;

    void Cancel();
    bool Cancelled() const;
    // The GCancellable behind it, for libsecret's calls.
    void* Handle() const { return m_cancellable; }

private:
    void* m_cancellable;
};

// The keys of ours the keyring holds, also those in a locked collection, which is unlocked first
// (the keyring may prompt): Locked only when that unlock was declined, NoKey only when there is
// no item of ours at all.
KeyringKeys LookUpKeyringKeys(const KeyringCancel* cancel = nullptr);

// The key to protect with: the stored one, or a fresh random key stored in the default
// collection (unlocked first) when there is none. Found and one key on success.
KeyringKeys ObtainKeyringKey(const KeyringCancel* cancel = nullptr);

// The user's reason text for a status other than Found: "the keyring stayed locked".
std::string KeyringProblem(const KeyringKeys& keys);

} // namespace tzm
