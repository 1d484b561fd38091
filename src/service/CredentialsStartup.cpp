#include "service/CredentialsStartup.h"

#include "service/AppState.h"
#include "service/CredentialsStore.h"
#include "service/FormEncoding.h"

namespace tzm
{

std::optional<StartupLogin> LoadStartupLogin(AppState& state)
{
    return ApplyStartupLogin(state, LoadCredentialsFile());
}

std::optional<StartupLogin> ApplyStartupLogin(AppState& state, const CredentialsLoad& load)
{
    // A file without both values (an empty line among them) logs nobody in: the dialog asks.
    if (!load.opened || !load.loaded)
        return std::nullopt;
    const LoadedCredentials& loaded = *load.loaded;
    if (loaded.passwordNotOpened) {
        // Nothing is sent: the dialog asks, with the user name filled in and the reason shown.
        return StartupLogin{FormDecode(loaded.encodedUserName), std::string(), load.statusText};
    }
    state.setCredentials(Credentials{loaded.encodedUserName, loaded.encodedPassword});
    // An old file's scrambled password line needs no note here: OK always writes the
    // protected form.
    return StartupLogin{FormDecode(loaded.encodedUserName), FormDecode(loaded.encodedPassword), {}};
}

} // namespace tzm
