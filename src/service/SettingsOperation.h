#pragma once

#include <functional>

#include "service/ActionReport.h"

namespace tzm
{

class ServiceWindow;

// The user-settings retrieval (Button7Click): the request, its messages, and on success the
// settings put into the state and shown by the window, "Got user settings." and, without the
// mirror service, the subscription offer. Its messages go through `action` (ReportError); within
// a login a refused answer waits for the listing that follows. Runs on the calling thread; what
// touches the window is handed to the GUI thread. `stillWanted` is asked when the answer is in:
// false (a newer login superseded this one) drops it, and nothing is shown, applied or enabled.
void RunGetSettings(ServiceWindow& window, const Action& action,
                    const std::function<bool()>& stillWanted = {});

} // namespace tzm
