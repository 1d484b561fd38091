#pragma once

#include <functional>

namespace tzm
{

class ServiceWindow;

// The user-settings retrieval (Button7Click): the request, its messages, and on success the
// settings put into the state and shown by the window, "Got user settings." and, without the
// mirror service, the subscription offer. Runs on the calling thread; what touches the window
// is handed to the GUI thread. `stillWanted` is asked when the answer is in: false (a newer
// login superseded this one) drops it, and nothing is shown, applied or enabled.
void RunGetSettings(ServiceWindow& window, const std::function<bool()>& stillWanted = {});

} // namespace tzm
