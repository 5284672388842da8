#pragma once
// Commands that exist only in builds of the e2e profile, for the end-to-end suite: they let a
// test observe what no command of the table shows yet (records on a channel sent from a worker,
// a second window made by the application, what went to the system's opener).

#include "framework/app.h"
#include "framework/invoke.h"

namespace vamoli::lib {

// e2e_channel_probe {count, onProgress}: sends count records {"index": i} from a worker thread,
// then answers count. e2e_open_window {label}: opens a window of the embedded page.
// e2e_opened_urls: the URLs handed to the system's opener so far, which set_e2e_probe_app replaces
// with a recorder. e2e_allow_foreign_pages {allow}: lifts the windows' navigation lock.
// e2e_answer_dialogs {answers}: queues the user's choices for the next file dialogs (each a list of
// paths, or null for a cancel), answered without a real chooser when the program was started with
// --automation; e2e_dialogs_seen: what each dialog asked for since the start. e2e_drop_paths
// {paths, x, y, label?}: in a session started with --automation, plays a drop of those files at
// (x, y) logical pixels onto the window labelled label (the caller's by default) through the
// window's native drag handling; answers whether the page's drag handler took it.
// Returns false for any other command.
bool e2e_probe_handler(fw::InvokeRequest& request);
void set_e2e_probe_app(fw::AppHandle* app);

}  // namespace vamoli::lib
