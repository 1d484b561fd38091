#pragma once

namespace tzm
{

class ServiceWindow;

// The user-settings retrieval (Button7Click): the request, its messages, and on success the
// settings put into the state and shown by the window, "Got user settings." and, without the
// mirror service, the subscription offer. Runs on the calling thread; what touches the window
// is handed to the GUI thread.
void RunGetSettings(ServiceWindow& window);

} // namespace tzm
