#pragma once

#include <cstdint>
#include <string>

#include "service/AppState.h"
#include "service/ServiceSession.h"
#include "service/SettingsAnswer.h"

class QObject;

namespace tzm
{

// What the service operations need from the window that runs them: the shared state, the
// service client, the status bar and the input controls. The main window implements it.
// Callable from any thread unless a method says otherwise.
class ServiceWindow
{
public:
    virtual AppState& State() = 0;
    virtual ServiceSession& Service() = 0;
    // The object whose thread is the GUI thread; hand-offs to it (RunOnGui, PostToGui) are
    // dropped once the window is gone.
    virtual QObject* GuiContext() = 0;

    // Service-clock seconds (local clock minus ClockSkew).
    virtual std::int64_t ServiceNowSeconds() const = 0;

    // Status panels: 0 price refresh, 1 service operations. Texts posted from one thread
    // appear in order.
    virtual void PostStatusText(int panel, const std::string& latin1Text) = 0;
    virtual StatusSink ServiceStatusSink() = 0; // posts to panel 1

    // The input controls, as for every pending action.
    virtual void DisableControlsButtonClick() = 0;
    virtual void EnableControlsButtonClick() = 0;

    // GUI thread: what the user's settings change in the window (the comment column, the
    // offset lists), after the state holds them. Returns what the user must be told (a typed
    // comment cleared with the comment field), or nothing.
    virtual std::string ShowUserSettings(const UserSettings& settings) = 0;
    // GUI thread: the mirror-subscription offer; returns when the user has closed it.
    virtual void OfferMirrorSubscription() = 0;

protected:
    ~ServiceWindow() = default;
};

} // namespace tzm
